// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx_time_host.h"

#include <chrono>
#include <system_error>

namespace kallowen {

FatxStamp ModifiedStampOf(const std::filesystem::path& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return FatxStamp::FromCivil({});
  // File times have their own clock, so they go through to_sys first; the cast then gives the
  // duration to_time_t accepts.
  return LocalStampOf(std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written))));
}

void SetModifiedTime(const std::filesystem::path& path, FatxStamp stamp) {
  const std::optional<std::time_t> seconds = LocalSecondsOf(stamp);
  if (!seconds) return;
  // The error_code overload keeps a failure from throwing. A stamp without a local time has
  // already returned, leaving the file's time as it was.
  std::error_code ignored;
  std::filesystem::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(*seconds)), ignored);
}

}  // namespace kallowen
