#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_sink.h"
#include "core/outcome.h"
#include "core/zip/dos_time.h"

namespace kallowen::zip {

// Writes a ZIP archive into a sink from offset 0, one entry after the other:
// folders stored, files deflated as their content streams in, then the central
// directory. Each file's local header is written first and its CRC and sizes
// filled in once the content is complete, so no data descriptors are needed.
// Refuses (Status::ArchiveZip64) what a plain archive cannot hold: an entry or
// the archive past 4 GiB, 65535 entries or more. `path` names the archive in outcomes.
class ZipWriter {
 public:
  ZipWriter(ByteSink& sink, std::string path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // `name` without the trailing '/', which is added. `dosAttributes` is the
  // DOS attribute byte kept in the entry (0x10, the folder bit, is set here).
  Outcome AddFolder(std::string_view name, DosStamp stamp, std::uint8_t dosAttributes = 0);

  Outcome BeginFile(std::string_view name, DosStamp stamp, std::uint8_t dosAttributes = 0);
  Outcome Write(std::span<const std::uint8_t> bytes);
  Outcome EndFile();

  // The central directory and its end record. Nothing may be added afterwards.
  Outcome Finish();

  // Bytes written so far, i.e. the archive's length once finished.
  std::uint64_t WrittenBytes() const { return offset_; }

 private:
  struct Deflater;
  struct Record {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedBytes = 0;
    std::uint64_t sizeBytes = 0;
    std::uint64_t localHeaderOffset = 0;
    DosStamp stamp;
    std::uint8_t dosAttributes = 0;
  };
  Outcome WriteLocalHeader(const Record& record);
  Outcome Append(std::span<const std::uint8_t> bytes);
  Outcome Drain(int flush);
  Outcome TooLarge() const { return Outcome::Failure(Status::ArchiveZip64, path_); }

  ByteSink& sink_;
  std::string path_;
  std::uint64_t offset_ = 0;
  std::vector<Record> records_;
  bool inFile_ = false;
  std::unique_ptr<Deflater> deflater_;
  std::vector<std::uint8_t> output_;
};

}  // namespace kallowen::zip
