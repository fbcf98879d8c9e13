// SPDX-License-Identifier: GPL-3.0-or-later
// Local time on POSIX systems: localtime_r, safe beside other threads, and
// mktime back, both by TZ or the system's zone.
#include "core/fatx_time.h"

namespace kallowen {

FatxStamp LocalStampOf(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return FatxStamp::FromCivil({});
  return FatxStamp::FromCivil(
      {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

std::optional<std::time_t> LocalSecondsOf(FatxStamp stamp) {
  const CivilTime civil = stamp.ToCivil();
  std::tm local{};
  local.tm_year = civil.year - 1900;
  local.tm_mon = civil.month - 1;
  local.tm_mday = civil.day;
  local.tm_hour = civil.hour;
  local.tm_min = civil.minute;
  local.tm_sec = civil.second;
  local.tm_isdst = -1;  // the system knows whether summer time applied then
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return seconds;
}

}  // namespace kallowen
