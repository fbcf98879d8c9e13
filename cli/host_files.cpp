// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/host_files.h"

namespace kallowen::cli {

std::filesystem::path HostPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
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
