// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/byte_source.h"
#include "core/stdio_file.h"

namespace kallowen::cli {

// Paths are UTF-8 inside the program; std::filesystem gets them as such on
// every system (wide on Windows).
std::filesystem::path HostPath(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A host file read front to back, its length taken when it was opened. Only
// a regular file opens (StdioFile::OpenRegular), a symbolic link only when
// `followLink`.
class HostFileSource final : public ByteSource {
 public:
  Outcome Open(const std::string& path, bool followLink);
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  StdioFile file_;
  std::uint64_t sizeBytes_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace kallowen::cli
