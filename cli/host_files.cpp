#include "cli/host_files.h"

#include <chrono>
#include <ctime>
#include <system_error>

namespace kallowen::cli {

std::filesystem::path HostPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

FatxStamp ModifiedStampOf(const std::filesystem::path& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return FatxStamp::FromCivil({});
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) return FatxStamp::FromCivil({});
#else
  if (localtime_r(&seconds, &local) == nullptr) return FatxStamp::FromCivil({});
#endif
  return FatxStamp::FromCivil({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                               local.tm_sec});
}

void SetModifiedTime(const std::filesystem::path& path, FatxStamp stamp) {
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
  if (seconds == static_cast<std::time_t>(-1)) return;
  std::error_code ignored;
  std::filesystem::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(seconds)), ignored);
}

Outcome HostFileSource::Open(const std::string& path, bool followLink) {
  if (Outcome outcome = file_.OpenRegular(path, followLink); !outcome.ok()) return outcome;
  file_.StreamKind(sizeBytes_);
  return Outcome::Success();
}

Outcome HostFileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (offset != position_) return Outcome::Failure(Status::SeekFailed, file_.Path());  // read front to back only
  std::uint64_t got = 0;
  if (Outcome outcome = file_.Read(into.data(), into.size(), got); !outcome.ok()) return outcome;
  position_ += got;
  // The file grew shorter since it was measured.
  if (got < into.size()) return Outcome::Failure(Status::SourceChanged, file_.Path());
  return Outcome::Success();
}

}  // namespace kallowen::cli

namespace kallowen::cli {

FatxStamp NowStamp() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) return FatxStamp::FromCivil({});
#else
  if (localtime_r(&seconds, &local) == nullptr) return FatxStamp::FromCivil({});
#endif
  return FatxStamp::FromCivil({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                               local.tm_sec});
}

}  // namespace kallowen::cli
