// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving image files, the same everywhere. How an input is
// opened and an output placed is each platform's own: image_file_posix.cpp,
// image_file_windows.cpp.
#include "core/image_file.h"

#include <cstdio>
#include <memory>
#include <random>

#include "core/capacity.h"
#include "core/image_file_parts.h"
#include "core/layout_writer.h"
#include "core/stdio_file.h"

namespace kallowen {

// Moves whole images between files and memory. Loading opens the input by the platform's rules,
// settles its length from the kind of stream, then fills one buffer and hands it to the working
// image. Saving runs the other way: WriteImage wraps the layout writer as a callback, the
// platform's CreateOutputFile chooses where it writes, and this function runs it, stopping at the
// first failure so that an unflushed file is not taken for a finished one.
Outcome WriteAndFlush(const OutputContent& content, StdioFile& file) {
  if (Outcome outcome = content(file); !outcome.ok()) return outcome;
  if (Outcome outcome = file.Flush(); !outcome.ok()) return outcome;
  return file.Close();
}

std::string TemporaryNameFor(const std::string& leaf) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  // The two dots, the 16 hex digits and ".tmp": 22 bytes.
  constexpr std::size_t kAddedBytes = 1 + 1 + 16 + 4;
  std::string borrowed = leaf.substr(0, kMaxNameBytes - kAddedBytes);
  // Only a shortened name can end inside a character. Cut after E2 82 of E2 82 AC, it loses 82 as
  // a continuation byte, then E2 as a lead byte without its rest.
  if (leaf.size() > borrowed.size()) {
    while (!borrowed.empty() && (static_cast<unsigned char>(borrowed.back()) & 0xC0) == 0x80) borrowed.pop_back();
    if (!borrowed.empty() && static_cast<unsigned char>(borrowed.back()) >= 0xC0) borrowed.pop_back();
  }
  return "." + borrowed + "." + suffix + ".tmp";
}

Outcome LoadImageFile(WorkingImage& image, const std::string& path) {
  image.Release();

  StdioFile file;
  if (Outcome outcome = OpenImageInput(file, path); !outcome.ok()) return outcome;

  std::uint64_t length = 0;
  switch (file.StreamKind(length)) {
    case StdioFile::Kind::Regular:
      if (length == 0) {
        // Files the system makes up as they are read (/proc) report 0 bytes.
        std::uint8_t probe = 0;
        std::uint64_t got = 0;
        // The probed byte needs no seek back, since finding one ends the load.
        if (file.Read(&probe, 1, got).ok() && got != 0) return Outcome::Failure(Status::LengthUnknown, path);
      }
      break;
    case StdioFile::Kind::Directory:
      return Outcome::Failure(Status::NotAByteStream, path);
    default:  // a device: its length is where a seek to the end lands
      if (!file.LengthBySeeking(length).ok()) return Outcome::Failure(Status::NotAByteStream, path);
      break;
  }
  // Must come before the allocation, which trusts this length, and the narrowing to int32_t below.
  if (length > static_cast<std::uint64_t>(WorkingImage::kMaxBytes)) {
    return Outcome::Failure(Status::TooLarge, path);
  }

  // The buffer starts uninitialised, so the advice on large pages comes before the read first
  // touches them.
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
  AdviseHugePages(bytes.get(), length);
  std::uint64_t got = 0;
  if (Outcome outcome = file.Read(bytes.get(), length, got); !outcome.ok()) return outcome;
  // Passes the count read, not the length reported: bytes past it were never written.
  image.Fill(std::move(bytes), static_cast<std::int32_t>(got));
  return Outcome::Success();
}

Outcome CheckOutputIsNotInput(const std::string& input, const std::string& output) {
  if (IsSameFile(input, output)) return Outcome::Failure(Status::SameFile, output);
  return Outcome::Success();
}

Outcome WriteOutputFile(const std::string& target, const OutputContent& content) {
  return CreateOutputFile(target, content);
}

Outcome WriteImage(const WorkingImage& image, const std::string& target, std::uint64_t gapBytes) {
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    return Outcome::Failure(Status::NoImage, target);
  }
  // The lambda borrows image and gapBytes, so it must run before this call returns.
  return WriteOutputFile(target, [&](StdioFile& file) { return WriteExpandedLayout(image, gapBytes, file); });
}

}  // namespace kallowen
