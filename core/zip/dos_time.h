#pragma once

#include <cstdint>

#include "core/fatx_time.h"

namespace kallowen::zip {

using kallowen::FatxStamp;

// A ZIP entry's time stamp: an MS-DOS date and time. FATX packs its time
// stamps the same way (day 5 bits, month 4, year 7; seconds/2 5 bits, minutes
// 6, hours 5), but counts the years from 2000 instead of 1980.
struct DosStamp {
  std::uint16_t date = 0x0021;  // 1980-01-01, the earliest a DOS date holds
  std::uint16_t time = 0;
};

inline constexpr std::uint16_t kDosToFatxYears = 20;  // 2000 - 1980

// A FATX date and time as a DOS one. Years past 2107, which DOS cannot hold,
// become its last moment; a date of 0 (never set) the earliest.
constexpr DosStamp DosStampFromFatx(std::uint16_t fatxDate, std::uint16_t fatxTime) {
  if (fatxDate == 0) return {};
  const unsigned year = (fatxDate >> 9) + kDosToFatxYears;
  if (year > 127) return {static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31), static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29)};
  return {static_cast<std::uint16_t>(year << 9 | (fatxDate & 0x1FF)), fatxTime};
}

// A DOS date and time as a FATX one. Years before 2000, which FATX cannot
// hold, become 2000-01-01 00:00:00.
constexpr FatxStamp FatxStampFromDos(DosStamp dos) {
  const unsigned year = dos.date >> 9;
  if (year < kDosToFatxYears) return {static_cast<std::uint16_t>(1 << 5 | 1), 0};
  return {static_cast<std::uint16_t>((year - kDosToFatxYears) << 9 | (dos.date & 0x1FF)), dos.time};
}

// 2026-12-14 14:30:08 both ways.
static_assert(DosStampFromFatx(26 << 9 | 12 << 5 | 14, 14 << 11 | 30 << 5 | 4).date == (46 << 9 | 12 << 5 | 14));
static_assert(FatxStampFromDos({46 << 9 | 12 << 5 | 14, 14 << 11 | 30 << 5 | 4}).date == (26 << 9 | 12 << 5 | 14));
static_assert(FatxStampFromDos({19 << 9 | 1 << 5 | 1, 0}).date == (1 << 5 | 1));
static_assert(DosStampFromFatx(108 << 9 | 1 << 5 | 1, 0).date == (127 << 9 | 12 << 5 | 31));

}  // namespace kallowen::zip
