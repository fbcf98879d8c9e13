// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx_time.h"

#include <algorithm>

namespace kallowen {

FatxStamp FatxStamp::FromCivil(const CivilTime& civil) {
  // Years are settled before packing, as a negative offset from 2000 would not fit the seven year
  // bits. The inner call ends at once because its year is in range.
  if (civil.year < 2000) return FromCivil({2000, 1, 1, 0, 0, 0});
  if (civil.year > 2127) return FromCivil({2127, 12, 31, 23, 59, 58});
  const auto field = [](int value, int low, int high) { return static_cast<unsigned>(std::clamp(value, low, high)); };
  FatxStamp stamp;
  // 2005-03-15 packs as 15 | 3 << 5 | 5 << 9 = 2671 (0x0A6F).
  stamp.date = static_cast<std::uint16_t>(field(civil.day, 1, 31) | field(civil.month, 1, 12) << 5 |
                                          static_cast<unsigned>(civil.year - 2000) << 9);
  stamp.time = static_cast<std::uint16_t>(field(civil.second, 0, 59) / 2 | field(civil.minute, 0, 59) << 5 |
                                          field(civil.hour, 0, 23) << 11);
  return stamp;
}

// Nothing is clamped here: a date of 0 gives month 0 and day 0.
CivilTime FatxStamp::ToCivil() const {
  CivilTime civil;
  civil.day = date & 0x1F;
  civil.month = (date >> 5) & 0x0F;
  civil.year = 2000 + (date >> 9);
  civil.second = (time & 0x1F) * 2;
  civil.minute = (time >> 5) & 0x3F;
  civil.hour = time >> 11;
  return civil;
}

FatxStamp NowStamp() { return LocalStampOf(std::time(nullptr)); }

}  // namespace kallowen
