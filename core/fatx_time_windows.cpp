// SPDX-License-Identifier: GPL-3.0-or-later
// Local time on Windows by the system's own time zone rules, those of the
// date concerned (summer time included), never by the C runtime's reading of
// TZ, which takes "America/New_York" for UTC. Host files' and folders' times
// through the handle calls: the runtime's utime cannot open a folder.
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/fatx_time.h"
#include "core/fatx_time_host.h"
#include "core/host_path.h"
#include "core/windows_path.h"

namespace kallowen {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;            // FILETIME counts 100 ns
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 00:00 UTC

bool FileTimeOf(std::time_t seconds, FILETIME& time) {
  const std::int64_t ticks = static_cast<std::int64_t>(seconds) * kTicksPerSecond + kUnixEpochTicks;
  if (ticks < 0) return false;
  ULARGE_INTEGER value{};
  value.QuadPart = static_cast<std::uint64_t>(ticks);
  time.dwLowDateTime = value.LowPart;
  time.dwHighDateTime = value.HighPart;
  return true;
}

std::time_t SecondsOf(const FILETIME& time) {
  ULARGE_INTEGER value{};
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<std::time_t>((static_cast<std::int64_t>(value.QuadPart) - kUnixEpochTicks) / kTicksPerSecond);
}

// Back through UTF-8 without the prefix, which WindowsPath puts on again where
// the path is long; unlike u8string() this never throws.
std::optional<std::wstring> WidePathOf(const std::filesystem::path& path) {
  return WindowsPath(Utf8OfHostPath(path));
}

}  // namespace

FatxStamp LocalStampOf(std::time_t seconds) {
  FILETIME time{};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeOf(seconds, time) || !FileTimeToSystemTime(&time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return FatxStamp::FromCivil({});
  }
  return FatxStamp::FromCivil({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
}

std::optional<std::time_t> LocalSecondsOf(FatxStamp stamp) {
  const CivilTime civil = stamp.ToCivil();
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(civil.year);
  local.wMonth = static_cast<WORD>(civil.month);
  local.wDay = static_cast<WORD>(civil.day);
  local.wHour = static_cast<WORD>(civil.hour);
  local.wMinute = static_cast<WORD>(civil.minute);
  local.wSecond = static_cast<WORD>(civil.second);
  SYSTEMTIME utc{};
  FILETIME time{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &time)) {
    return std::nullopt;
  }
  return SecondsOf(time);
}

FatxStamp ModifiedStampOf(const std::filesystem::path& path) {
  const std::optional<std::wstring> wide = WidePathOf(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!wide || !GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return FatxStamp::FromCivil({});
  return LocalStampOf(SecondsOf(data.ftLastWriteTime));
}

void SetModifiedTime(const std::filesystem::path& path, FatxStamp stamp) {
  const std::optional<std::time_t> seconds = LocalSecondsOf(stamp);
  const std::optional<std::wstring> wide = WidePathOf(path);
  FILETIME time{};
  if (!seconds || !wide || !FileTimeOf(*seconds, time)) return;
  // Backup semantics open a folder as well as a file.
  const HANDLE handle = CreateFileW(wide->c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  SetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
}

}  // namespace kallowen
