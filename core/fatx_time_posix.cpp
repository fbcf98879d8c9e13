// SPDX-License-Identifier: GPL-3.0-or-later
// Local time on POSIX systems: localtime_r, safe beside other threads.
#include "core/fatx_time.h"

namespace kallowen {

FatxStamp LocalStampOf(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return FatxStamp::FromCivil({});
  return FatxStamp::FromCivil(
      {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

}  // namespace kallowen
