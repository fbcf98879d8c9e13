// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace kallowen {

// A date and time as the calendar gives it (no time zone: the caller's choice).
struct CivilTime {
  int year = 2000;  // FATX holds 2000 … 2127
  int month = 1;    // 1 … 12
  int day = 1;      // 1 … 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

// A FAT-style date/time pair as a FATX entry stores it. Date: day (bits 0–4),
// month (5–8), years since 2000 (9–15). Time: seconds / 2 (0–4), minutes
// (5–10), hours (11–15). Two-second steps.
struct FatxStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  bool operator==(const FatxStamp&) const = default;

  // Years before 2000 become 2000-01-01 00:00:00, after 2127 2127-12-31 23:59:58;
  // odd seconds round down.
  static FatxStamp FromCivil(const CivilTime& civil);
  CivilTime ToCivil() const;
};

// An entry's three time stamps, in the order the entry stores them.
struct FatxTimes {
  FatxStamp modified;
  FatxStamp created;
  FatxStamp accessed;
  bool operator==(const FatxTimes&) const = default;

  static FatxTimes AllAt(FatxStamp stamp) { return {stamp, stamp, stamp}; }
};

// FATX stamps hold local time, as the console keeps its clock. A time the
// system cannot turn into a local date is 2000-01-01 00:00:00.
FatxStamp LocalStampOf(std::time_t seconds);
FatxStamp NowStamp();
// The moment a stamp names in local time, the system deciding whether summer
// time applied then; nothing where it cannot tell.
std::optional<std::time_t> LocalSecondsOf(FatxStamp stamp);

}  // namespace kallowen
