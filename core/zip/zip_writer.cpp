/*
 * Builds a ZIP archive front to back in a sink that must also accept a write to an earlier offset.
 * Callers use AddFolder, or BeginFile, any number of Write calls and EndFile, then Finish once.
 * Compressed bytes pass from Write through Drain to Append, which moves offset_, the archive's
 * current end. records_ remembers what was written, its last element being the file in progress,
 * and Finish turns it into the central directory.
 */
#include "core/zip/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "core/zip/zip_format.h"

namespace kallowen::zip {
namespace {

constexpr std::size_t kOutputBytes = 64 * 1024;
constexpr std::uint8_t kDosFolder = 0x10;

// Compared as unsigned because char may be signed: 0xC3 would then be -61 and look like ASCII.
bool NeedsUtf8Flag(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::uint16_t FlagsOf(const std::string& name) { return NeedsUtf8Flag(name) ? kFlagUtf8Names : 0; }
// A folder needs the same format version as a deflated file, although its content is stored.
std::uint16_t VersionOf(std::uint16_t method, const std::string& name) {
  return method == kMethodDeflated || name.ends_with('/') ? kVersionDeflated : kVersionStored;
}

}  // namespace

struct ZipWriter::Deflater {
  z_stream stream{};
  bool ready = false;
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
};

ZipWriter::ZipWriter(ByteSink& sink, std::string path) : sink_(sink), path_(std::move(path)) {}
ZipWriter::~ZipWriter() = default;

// offset_ moves only after a successful write. The limit also keeps offsets within the 32-bit
// fields that Finish casts them to.
Outcome ZipWriter::Append(std::span<const std::uint8_t> bytes) {
  if (offset_ + bytes.size() > kMaxPlainValue) return TooLarge();
  if (Outcome write = sink_.WriteAt(offset_, bytes); !write.ok()) return write;
  offset_ += bytes.size();
  return Outcome::Success();
}

// CRC and sizes are still 0 here: right for a folder, and for a file placeholders until EndFile.
// Callers have checked that the name's length fits in 16 bits.
Outcome ZipWriter::WriteLocalHeader(const Record& record) {
  std::vector<std::uint8_t> header(kLocalHeaderBytes + record.name.size());
  PutLe32(header, 0, kLocalHeaderSignature);
  PutLe16(header, 4, VersionOf(record.method, record.name));
  PutLe16(header, 6, FlagsOf(record.name));
  PutLe16(header, 8, record.method);
  PutLe16(header, 10, record.stamp.time);
  PutLe16(header, 12, record.stamp.date);
  PutLe32(header, 14, record.crc);
  PutLe32(header, 18, static_cast<std::uint32_t>(record.compressedBytes));
  PutLe32(header, 22, static_cast<std::uint32_t>(record.sizeBytes));
  PutLe16(header, 26, static_cast<std::uint16_t>(record.name.size()));
  PutLe16(header, 28, 0);
  std::copy(record.name.begin(), record.name.end(), header.begin() + kLocalHeaderBytes);
  return Append(header);
}

// Not to be called between BeginFile and EndFile: Write and Drain work on the last record, which
// would then be the folder's.
Outcome ZipWriter::AddFolder(std::string_view name, DosStamp stamp, std::uint8_t dosAttributes) {
  // 65535 is the ZIP64 mark in the count field, so 65534 entries are the most: with that many
  // recorded, 65534 + 1 reaches the mark and is refused.
  if (records_.size() + 1 >= kZip64Count) return TooLarge();
  Record record;
  record.name = std::string(name) + "/";
  // Taken before the header is written, as Append moves offset_.
  record.localHeaderOffset = offset_;
  record.stamp = stamp;
  record.dosAttributes = dosAttributes | kDosFolder;
  if (record.name.size() > 0xFFFF) return Outcome::Failure(Status::ArchiveBroken, path_);
  if (Outcome header = WriteLocalHeader(record); !header.ok()) return header;
  records_.push_back(std::move(record));
  return Outcome::Success();
}

// Writes the local header and opens a fresh raw deflate stream, so that files are compressed
// independently. A previous file must have been ended, since its stream and its place as last
// record are taken over.
Outcome ZipWriter::BeginFile(std::string_view name, DosStamp stamp, std::uint8_t dosAttributes) {
  if (records_.size() + 1 >= kZip64Count) return TooLarge();
  Record record;
  record.name = std::string(name);
  record.method = kMethodDeflated;
  record.localHeaderOffset = offset_;
  record.stamp = stamp;
  record.dosAttributes = dosAttributes;
  if (record.name.size() > 0xFFFF) return Outcome::Failure(Status::ArchiveBroken, path_);
  if (Outcome header = WriteLocalHeader(record); !header.ok()) return header;
  records_.push_back(std::move(record));

  deflater_ = std::make_unique<Deflater>();
  if (deflateInit2(&deflater_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Outcome::Failure(Status::WriteFailed, path_);
  }
  deflater_->ready = true;
  output_.resize(kOutputBytes);
  records_.back().crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  inFile_ = true;
  return Outcome::Success();
}

// Runs deflate until it has no more to give for `flush`. Output of 150000 bytes fills the buffer
// twice with 65536 and leaves room after 18928, which ends a Z_NO_FLUSH run. Z_FINISH goes on to
// Z_STREAM_END, when the closing bytes are out too.
Outcome ZipWriter::Drain(int flush) {
  z_stream& stream = deflater_->stream;
  Record& record = records_.back();
  for (;;) {
    stream.next_out = output_.data();
    stream.avail_out = static_cast<uInt>(output_.size());
    const int result = deflate(&stream, flush);
    // Z_BUF_ERROR is no failure here: it only says that a round had nothing to do, as after output
    // that exactly filled the buffer.
    if (result == Z_STREAM_ERROR) return Outcome::Failure(Status::WriteFailed, path_);
    const std::size_t made = output_.size() - stream.avail_out;
    if (made > 0) {
      if (Outcome append = Append(std::span(output_).first(made)); !append.ok()) return append;
      record.compressedBytes += made;
    }
    // Done when deflate left room in the output: it had nothing more to give.
    if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0) return Outcome::Success();
  }
}

// Needs an open file. Input goes in parts of at most 1 GiB to fit zlib's uInt counts; Drain
// returns once deflate has taken the part, so the caller may reuse its buffer afterwards.
Outcome ZipWriter::Write(std::span<const std::uint8_t> bytes) {
  Record& record = records_.back();
  z_stream& stream = deflater_->stream;
  while (!bytes.empty()) {
    const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
    if (record.sizeBytes + part > kMaxPlainValue) return TooLarge();
    record.crc = static_cast<std::uint32_t>(crc32(record.crc, bytes.data(), static_cast<uInt>(part)));
    record.sizeBytes += part;
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(part);
    if (Outcome drain = Drain(Z_NO_FLUSH); !drain.ok()) return drain;
    bytes = bytes.subspan(part);
  }
  return Outcome::Success();
}

// The stream is finished first, because its last bytes still add to compressedBytes.
Outcome ZipWriter::EndFile() {
  inFile_ = false;
  if (Outcome drain = Drain(Z_FINISH); !drain.ok()) return drain;
  deflater_.reset();
  Record& record = records_.back();
  if (record.compressedBytes > kMaxPlainValue) return TooLarge();
  // CRC, compressed and uncompressed sizes, in place in the local header.
  std::array<std::uint8_t, 12> sizes{};
  PutLe32(sizes, 0, record.crc);
  PutLe32(sizes, 4, static_cast<std::uint32_t>(record.compressedBytes));
  PutLe32(sizes, 8, static_cast<std::uint32_t>(record.sizeBytes));
  // Written past Append, so offset_ stays at the archive's end. Offset 14 is where
  // WriteLocalHeader put the CRC, with the two sizes at 18 and 22.
  return sink_.WriteAt(record.localHeaderOffset + 14, sizes);
}

Outcome ZipWriter::Finish() {
  if (inFile_) {
    if (Outcome end = EndFile(); !end.ok()) return end;
  }
  // Read only after EndFile, whose last compressed bytes still move offset_.
  const std::uint64_t directoryOffset = offset_;
  for (const Record& record : records_) {
    // The vector starts zeroed, so fields not set below, such as the extra and comment lengths and
    // the disk number, are 0.
    std::vector<std::uint8_t> header(kCentralHeaderBytes + record.name.size());
    PutLe32(header, 0, kCentralHeaderSignature);
    PutLe16(header, 4, kVersionMadeBy);
    PutLe16(header, 6, VersionOf(record.method, record.name));
    PutLe16(header, 8, FlagsOf(record.name));
    PutLe16(header, 10, record.method);
    PutLe16(header, 12, record.stamp.time);
    PutLe16(header, 14, record.stamp.date);
    PutLe32(header, 16, record.crc);
    PutLe32(header, 20, static_cast<std::uint32_t>(record.compressedBytes));
    PutLe32(header, 24, static_cast<std::uint32_t>(record.sizeBytes));
    PutLe16(header, 28, static_cast<std::uint16_t>(record.name.size()));
    PutLe32(header, 38, record.dosAttributes);
    PutLe32(header, 42, static_cast<std::uint32_t>(record.localHeaderOffset));
    std::copy(record.name.begin(), record.name.end(), header.begin() + kCentralHeaderBytes);
    if (Outcome append = Append(header); !append.ok()) return append;
  }
  std::array<std::uint8_t, kEndBytes> end{};
  PutLe32(end, 0, kEndSignature);
  // The count goes in twice, for this disk and for the whole archive; ZipReader refuses an archive
  // where they differ.
  PutLe16(end, 8, static_cast<std::uint16_t>(records_.size()));
  PutLe16(end, 10, static_cast<std::uint16_t>(records_.size()));
  PutLe32(end, 12, static_cast<std::uint32_t>(offset_ - directoryOffset));
  PutLe32(end, 16, static_cast<std::uint32_t>(directoryOffset));
  return Append(end);
}

}  // namespace kallowen::zip
