#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/outcome.h"
#include "core/zip/dos_time.h"

namespace kallowen::zip {

// One entry of an archive's central directory.
struct ZipEntry {
  std::string name;  // the name's bytes as stored: '/'-separated, a folder's ends in '/'
  bool isFolder = false;
  bool isLink = false;       // a symbolic link made on Unix (zip -y): its content is the target's path
  std::uint16_t method = 0;  // stored or deflated: others are refused when the archive opens
  std::uint32_t crc = 0;
  std::uint64_t compressedBytes = 0;
  std::uint64_t sizeBytes = 0;
  std::uint64_t localHeaderOffset = 0;
  DosStamp stamp;
  std::uint8_t dosAttributes = 0;  // the low byte of the external attributes, when made on MS-DOS
};

// An archive's table of contents, read from its central directory. Refuses
// (Outcome) archives it cannot read whole and safely: encrypted entries,
// several disks, ZIP64, methods other than stored and deflated, and any
// header that does not fit in the archive, and entries whose local records
// overlap (one entry's data read under two names). `path` names the archive in outcomes.
class ZipReader {
 public:
  Outcome Open(ByteSource& source, std::string path);

  const std::vector<ZipEntry>& Entries() const { return entries_; }
  ByteSource& Source() const { return *source_; }
  const std::string& Path() const { return path_; }
  // Where the central directory starts: every entry's data lies before it.
  std::uint64_t DirectoryOffset() const { return directoryOffset_; }

 private:
  Outcome Broken() const { return Outcome::Failure(Status::ArchiveBroken, path_); }
  Outcome ReadEntries(std::uint64_t directoryOffset, std::uint64_t directoryBytes, std::uint64_t count);
  Outcome CheckNoOverlap() const;

  ByteSource* source_ = nullptr;
  std::string path_;
  std::uint64_t directoryOffset_ = 0;
  std::vector<ZipEntry> entries_;
};

// An entry's content, inflated as it is read, in pieces of the caller's size:
// memory stays the same however large the entry. The CRC and the length are
// checked as the end arrives; a mismatch is Status::ArchiveBroken, naming the
// entry.
class ZipEntryReader {
 public:
  ZipEntryReader(const ZipReader& archive, const ZipEntry& entry);
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // Fills `into` (not empty) as far as the entry goes; `got` is less than its
  // size only at the end, 0 once everything was read and checked. The read
  // that hands out the last byte checks the entry already.
  Outcome Read(std::span<std::uint8_t> into, std::size_t& got);

 private:
  struct Inflater;
  Outcome Start();
  Outcome Fill();
  Outcome Broken() const;

  const ZipReader& archive_;
  ZipEntry entry_;
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t dataOffset_ = 0;
  std::uint64_t consumed_ = 0;  // compressed bytes read from the archive
  std::uint64_t produced_ = 0;  // content bytes handed out
  std::uint32_t crc_ = 0;
  std::vector<std::uint8_t> input_;
  std::unique_ptr<Inflater> inflater_;
};

// Reads an entry whole, checking it, and throws its content away: an
// archive's data can be proved sound before anything is written from it.
Outcome VerifyEntry(const ZipReader& archive, const ZipEntry& entry);

}  // namespace kallowen::zip
