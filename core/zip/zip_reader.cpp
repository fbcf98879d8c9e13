/*
 * Reads ZIP archives from a byte source and checks them on the way. Open finds the end record in
 * the archive's tail, ReadEntries turns the central directory it points to into entries, and
 * CheckNoOverlap compares their places. A ZipEntryReader then takes one entry: its first Read
 * calls Start to locate the data, Fill brings in compressed pieces, and Read inflates or copies
 * while it counts bytes and carries the CRC along. VerifyEntry runs that path and drops the
 * content. The byte source and the ZipReader are only borrowed, so both must outlive the entry
 * readers.
 */
#include "core/zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "core/zip/zip_format.h"

namespace kallowen::zip {
namespace {

// An entry's name in an outcome: "ARCHIVE: NAME".
std::string EntryPath(const std::string& archive, const std::string& name) { return archive + ": " + name; }

// Walks records of a 2-byte id, a 2-byte length and that many bytes: 5 data bytes at 0 put the
// next record at 9. A length that runs past the end stops the walk with false.
bool HasZip64Extra(std::span<const std::uint8_t> extra) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = Le16(extra, at);
    const std::uint16_t bytes = Le16(extra, at + 2);
    if (id == kZip64ExtraId) return true;
    at += 4 + std::size_t{bytes};
  }
  return false;
}

}  // namespace

Outcome ZipReader::Open(ByteSource& source, std::string path) {
  source_ = &source;
  path_ = std::move(path);
  entries_.clear();
  const std::uint64_t size = source.SizeBytes();
  if (size < kEndBytes) return Broken();

  // The end record is the last thing in the archive but for its comment.
  const std::uint64_t tailBytes = std::min<std::uint64_t>(size, kEndBytes + kMaxCommentBytes);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailBytes));
  if (Outcome read = source.ReadAt(size - tailBytes, tail); !read.ok()) return read;
  std::size_t end = tail.size();
  // Searches backwards. The condition lowers `at` before the body uses it: with a 100-byte tail
  // and a 22-byte record, the first place tried is 78 and the last is 0.
  for (std::size_t at = tail.size() - static_cast<std::size_t>(kEndBytes) + 1; at-- > 0;) {
    // The signature's bytes can also occur by chance, so a match counts only if the comment length
    // at 20 fits in the tail.
    if (Le32(tail, at) == kEndSignature && at + kEndBytes + Le16(tail, at + 20) <= tail.size()) {
      end = at;
      break;
    }
  }
  if (end == tail.size()) return Broken();
  const std::uint64_t endOffset = size - tailBytes + end;

  if (end >= kZip64LocatorBytes && Le32(tail, end - static_cast<std::size_t>(kZip64LocatorBytes)) == kZip64LocatorSignature) {
    return Outcome::Failure(Status::ArchiveZip64, path_);
  }
  const std::uint16_t disk = Le16(tail, end + 4);
  const std::uint16_t directoryDisk = Le16(tail, end + 6);
  const std::uint16_t entriesHere = Le16(tail, end + 8);
  const std::uint16_t entries = Le16(tail, end + 10);
  const std::uint32_t directoryBytes = Le32(tail, end + 12);
  const std::uint32_t directoryOffset = Le32(tail, end + 16);
  // A field at its maximum is ZIP64's mark that the real value is kept elsewhere.
  if (entries == kZip64Count || entriesHere == kZip64Count || directoryBytes == kZip64Value ||
      directoryOffset == kZip64Value) {
    return Outcome::Failure(Status::ArchiveZip64, path_);
  }
  if (disk != 0 || directoryDisk != 0 || entriesHere != entries) {
    return Outcome::Failure(Status::ArchiveMultiDisk, path_);
  }
  // Added in 64 bits: in 32, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
  if (std::uint64_t{directoryOffset} + directoryBytes > endOffset) return Broken();
  directoryOffset_ = directoryOffset;
  return ReadEntries(directoryOffset, directoryBytes, entries);
}

// Reads the fixed header, then name and extra field together, each only after checking that it
// lies within the directory. The entry's comment is stepped over unread.
Outcome ZipReader::ReadEntries(std::uint64_t directoryOffset, std::uint64_t directoryBytes, std::uint64_t count) {
  std::uint64_t at = directoryOffset;
  const std::uint64_t directoryEnd = directoryOffset + directoryBytes;
  std::array<std::uint8_t, kCentralHeaderBytes> header{};
  std::vector<std::uint8_t> variable;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at + kCentralHeaderBytes > directoryEnd) return Broken();
    if (Outcome read = source_->ReadAt(at, header); !read.ok()) return read;
    if (Le32(header, 0) != kCentralHeaderSignature) return Broken();
    const std::uint16_t madeBy = Le16(header, 4);
    const std::uint16_t flags = Le16(header, 8);
    const std::uint16_t nameBytes = Le16(header, 28);
    const std::uint16_t extraBytes = Le16(header, 30);
    const std::uint16_t commentBytes = Le16(header, 32);
    const std::uint64_t recordBytes = kCentralHeaderBytes + nameBytes + extraBytes + commentBytes;
    if (at + recordBytes > directoryEnd) return Broken();
    variable.resize(std::size_t{nameBytes} + extraBytes);
    if (Outcome read = source_->ReadAt(at + kCentralHeaderBytes, variable); !read.ok()) return read;

    ZipEntry entry;
    entry.name.assign(variable.begin(), variable.begin() + nameBytes);
    entry.isFolder = !entry.name.empty() && entry.name.back() == '/';
    entry.method = Le16(header, 10);
    // The date at 14 goes first, then the time at 12: the reverse of their order in the header.
    entry.stamp = {Le16(header, 14), Le16(header, 12)};
    entry.crc = Le32(header, 16);
    const std::uint32_t compressed = Le32(header, 20);
    const std::uint32_t uncompressed = Le32(header, 24);
    const std::uint16_t startDisk = Le16(header, 34);
    const std::uint32_t external = Le32(header, 38);
    const std::uint32_t localOffset = Le32(header, 42);
    if ((madeBy >> 8) == kMadeByDos) entry.dosAttributes = static_cast<std::uint8_t>(external);
    // Unix keeps the file's mode in the upper 16 bits.
    entry.isLink = (madeBy >> 8) == kMadeByUnix && ((external >> 16) & kUnixTypeMask) == kUnixSymbolicLink;

    const std::string where = EntryPath(path_, entry.name);
    if (compressed == kZip64Value || uncompressed == kZip64Value || localOffset == kZip64Value ||
        HasZip64Extra(std::span(variable).subspan(nameBytes))) {
      return Outcome::Failure(Status::ArchiveZip64, where);
    }
    if (startDisk != 0) return Outcome::Failure(Status::ArchiveMultiDisk, where);
    // Tested ahead of the method, so that an AES entry is reported as encrypted, not as an
    // unsupported method.
    if ((flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedHeaders)) != 0 || entry.method == kMethodAes) {
      return Outcome::Failure(Status::ArchiveEncrypted, where);
    }
    if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
      return Outcome::Failure(Status::ArchiveMethod, where);
    }
    entry.compressedBytes = compressed;
    entry.sizeBytes = uncompressed;
    entry.localHeaderOffset = localOffset;
    // Read takes sizeBytes as the length of stored data, but the bounds checks use
    // compressedBytes: they must agree.
    if (entry.method == kMethodStored && compressed != uncompressed) return Outcome::Failure(Status::ArchiveBroken, where);
    // A lower bound, as the local name and extra field are not counted yet. Start repeats the test
    // with the real data offset.
    if (entry.localHeaderOffset + kLocalHeaderBytes + entry.compressedBytes > directoryOffset_) {
      return Outcome::Failure(Status::ArchiveBroken, where);
    }
    entries_.push_back(std::move(entry));
    at += recordBytes;
  }
  return CheckNoOverlap();
}

// Sorts pointers, so entries_ keeps the directory's order. Once sorted by offset, comparing
// neighbours is enough.
Outcome ZipReader::CheckNoOverlap() const {
  // Each entry's local header and data end before the next entry's local header starts.
  std::vector<const ZipEntry*> byOffset;
  for (const ZipEntry& entry : entries_) byOffset.push_back(&entry);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const ZipEntry* a, const ZipEntry* b) { return a->localHeaderOffset < b->localHeaderOffset; });
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    const ZipEntry& before = *byOffset[i - 1];
    // An entry at 0 with 100 compressed bytes takes at least 30 + 100, so the next may start at
    // 130 but not at 129. Two entries at the same offset fail too.
    if (before.localHeaderOffset + kLocalHeaderBytes + before.compressedBytes > byOffset[i]->localHeaderOffset) {
      return Outcome::Failure(Status::ArchiveBroken, EntryPath(path_, byOffset[i]->name));
    }
  }
  return Outcome::Success();
}

// `ready` is set once inflateInit2 has succeeded, so inflateEnd never gets a stream that was not
// set up.
struct ZipEntryReader::Inflater {
  z_stream stream{};
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

namespace {
// Compressed bytes read from the archive at a time.
constexpr std::size_t kInputBytes = 64 * 1024;
}  // namespace

ZipEntryReader::ZipEntryReader(const ZipReader& archive, const ZipEntry& entry) : archive_(archive), entry_(entry) {}
ZipEntryReader::~ZipEntryReader() = default;

Outcome ZipEntryReader::Broken() const {
  return Outcome::Failure(Status::ArchiveBroken, EntryPath(archive_.Path(), entry_.name));
}

// Checks the local header against the directory's entry and finds where the data starts. Sizes and
// CRC are taken from the directory alone.
Outcome ZipEntryReader::Start() {
  started_ = true;
  std::array<std::uint8_t, kLocalHeaderBytes> header{};
  if (Outcome read = archive_.Source().ReadAt(entry_.localHeaderOffset, header); !read.ok()) return read;
  if (Le32(header, 0) != kLocalHeaderSignature || Le16(header, 8) != entry_.method ||
      (Le16(header, 6) & (kFlagEncrypted | kFlagStrongEncryption)) != 0) {
    return Broken();
  }
  // The local extra field may differ in length from the directory's, so the local lengths count:
  // an entry at 100 with a name of 8 and an extra field of 12 has its data at 100 + 30 + 20 = 150.
  dataOffset_ = entry_.localHeaderOffset + kLocalHeaderBytes + Le16(header, 26) + Le16(header, 28);
  if (dataOffset_ + entry_.compressedBytes > archive_.DirectoryOffset()) return Broken();
  if (entry_.method == kMethodDeflated) {
    inflater_ = std::make_unique<Inflater>();
    // Raw deflate: a ZIP entry has no zlib header.
    if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) return Broken();
    inflater_->ready = true;
    input_.resize(kInputBytes);
  }
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  return Outcome::Success();
}

// Call only when avail_in is 0, as input_ is overwritten. For 150000 compressed bytes the calls
// bring 65536, 65536 and 18928.
Outcome ZipEntryReader::Fill() {
  z_stream& stream = inflater_->stream;
  const std::uint64_t bytes = std::min<std::uint64_t>(input_.size(), entry_.compressedBytes - consumed_);
  std::span<std::uint8_t> into(input_.data(), static_cast<std::size_t>(bytes));
  if (Outcome read = archive_.Source().ReadAt(dataOffset_ + consumed_, into); !read.ok()) return read;
  consumed_ += bytes;
  stream.next_in = input_.data();
  stream.avail_in = static_cast<uInt>(bytes);
  return Outcome::Success();
}

// A 100-byte entry read through a 64-byte buffer gives 64, then 36 with the final checks, then 0.
// Earlier pieces are out before the CRC is known, so the content counts as checked only once the
// last byte came with success.
Outcome ZipEntryReader::Read(std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!started_) {
    if (Outcome start = Start(); !start.ok()) return start;
  }
  if (finished_) return Outcome::Success();
  const bool atEnd = produced_ == entry_.sizeBytes;
  if (into.empty() && !atEnd) return Outcome::Success();
  const std::uint64_t wanted = std::min<std::uint64_t>(into.size(), entry_.sizeBytes - produced_);
  if (entry_.method == kMethodStored) {
    std::span<std::uint8_t> part = into.first(static_cast<std::size_t>(wanted));
    if (Outcome read = archive_.Source().ReadAt(dataOffset_ + produced_, part); !read.ok()) return read;
    got = part.size();
  } else {
    // One byte more than the entry should still hold: a stream longer than
    // its recorded size shows here.
    z_stream& stream = inflater_->stream;
    std::uint8_t spare = 0;
    const uInt chunk = atEnd ? 1 : static_cast<uInt>(std::min<std::uint64_t>(wanted, 1u << 30));
    stream.next_out = atEnd ? &spare : into.data();
    stream.avail_out = chunk;
    bool ended = false;
    while (stream.avail_out > 0) {
      if (stream.avail_in == 0 && consumed_ < entry_.compressedBytes) {
        if (Outcome fill = Fill(); !fill.ok()) return fill;
      }
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (result != Z_OK) return Broken();  // corrupt data, or cut short (Z_BUF_ERROR)
    }
    if (atEnd) {
      // The stream must reach its end mark without filling the spare byte and with no compressed
      // bytes left over.
      if (!ended || stream.avail_out == 0 || stream.avail_in != 0 || consumed_ != entry_.compressedBytes) {
        return Broken();
      }
    } else {
      got = chunk - stream.avail_out;
      if (ended && produced_ + got != entry_.sizeBytes) return Broken();
    }
  }
  crc_ = static_cast<std::uint32_t>(crc32(crc_, into.data(), static_cast<uInt>(got)));
  produced_ += got;
  // Stored content is complete once the count is reached. Deflated content enters here only in the
  // closing pass, with `got` 0, after its stream's end was proved.
  if (produced_ == entry_.sizeBytes && (entry_.method == kMethodStored || got == 0)) {
    if (crc_ != entry_.crc) return Broken();
    finished_ = true;
  } else if (produced_ == entry_.sizeBytes && entry_.method == kMethodDeflated) {
    // The last byte is out: prove the stream ends here and the CRC holds now,
    // so a caller that reads exactly the recorded size has a checked entry.
    std::size_t more = 0;
    // Gives the empty span a real address: crc32 returns its starting value for a null pointer,
    // which would wipe crc_ just before it is compared.
    std::array<std::uint8_t, 1> none{};
    if (Outcome end = Read(std::span(none).first(0), more); !end.ok()) return end;
  }
  return Outcome::Success();
}

// The buffer is not empty, so a count of 0 means the entry is finished. An empty entry goes
// through its checks in the first Read.
Outcome VerifyEntry(const ZipReader& archive, const ZipEntry& entry) {
  ZipEntryReader reader(archive, entry);
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    std::size_t got = 0;
    if (Outcome read = reader.Read(buffer, got); !read.ok()) return read;
    if (got == 0) return Outcome::Success();
  }
}

}  // namespace kallowen::zip
