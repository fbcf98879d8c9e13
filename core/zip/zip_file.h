#pragma once

#include <cstdint>
#include <string>

#include "core/byte_source.h"
#include "core/stdio_file.h"

namespace kallowen::zip {

// A file on disk read as a ByteSource: where an archive is read from.
class FileSource final : public ByteSource {
 public:
  // Opens a regular file for reading; a folder is NotAByteStream, a FIFO,
  // socket or device SpecialFile (never waited on), and a symbolic link
  // SymbolicLink unless `followLink`.
  Outcome Open(const std::string& path, bool followLink = true);

  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override { return file_.ReadAt(offset, into); }

 private:
  StdioFile file_;
  std::uint64_t sizeBytes_ = 0;
};

}  // namespace kallowen::zip
