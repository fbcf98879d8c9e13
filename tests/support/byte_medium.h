#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/byte_medium.h"
#include "core/byte_sink.h"
#include "core/fatx/check.h"
#include "core/fatx/geometry.h"

namespace kallowen::testing {

// One state a power cut can leave a medium in, counted from Record(): every
// write before the `flushes`th completed flush is there; of the writes after
// it, up to the next flush, those `kept` marks (in the order written); the
// write `torn` (an index among those), if set, only up to its first
// `tornSectors` 512-byte sectors, as a device that stops mid-write leaves it.
struct CrashCut {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::uint64_t flushes = 0;
  std::vector<bool> kept;
  std::size_t torn = kNone;
  std::size_t tornSectors = 0;
};

// A medium in memory, zeros to start with, that can be made to fail or to be
// cut off: the Nth write from the arming on fails (WriteFailed) with every one
// after it, or the medium's persisted copy stops taking writes after the Nth,
// as a power cut leaves a stick, while the live bytes go on taking them.
// Recording keeps every write with the flushes before it, so that any state a
// power cut may leave can be built afterwards (CrashCuts, BytesAfter): a device
// may reorder the writes between two flushes, keep any of them, and tear one.
class MemoryByteMedium final : public ByteMedium {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::size_t kSectorBytes = 512;

  explicit MemoryByteMedium(std::uint64_t sizeBytes, std::uint8_t fill = 0) : bytes_(static_cast<std::size_t>(sizeBytes), fill) {}
  explicit MemoryByteMedium(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t SizeBytes() const override { return bytes_.size(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override;

  void FailFromWrite(std::uint64_t n);  // the nth write from now (1 = the next) and all after it fail
  void CutAfterWrite(std::uint64_t n);  // writes after the nth from now never reach Persisted()

  // From now on every write is kept in order, the bytes now being where a cut starts from.
  void Record();
  // Every cut of the recorded writes worth trying: after each flush (and
  // before the first), every subset of the writes up to the next flush where
  // there are at most `exhaustiveUpTo` of them, else `samples` subsets drawn
  // with a fixed seed (none and all of them among them); and each of those
  // writes torn after its first, middle and last-but-one sector, once with
  // the writes before it kept and once with all the others kept.
  std::vector<CrashCut> CrashCuts(std::size_t exhaustiveUpTo = 10, std::size_t samples = 256) const;
  std::vector<std::uint8_t> BytesAfter(const CrashCut& cut) const;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const std::vector<std::uint8_t>& Persisted() const { return cut_ == kNever ? bytes_ : persisted_; }
  std::uint64_t Writes() const { return writes_; }
  std::uint64_t Flushes() const { return flushes_; }
  // How many reads since the last ForgetReads() took in the byte at `offset`.
  std::uint64_t ReadsOver(std::uint64_t offset) const;
  void ForgetReads() { reads_.clear(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> persisted_;
  std::uint64_t writes_ = 0;
  std::uint64_t flushes_ = 0;
  std::uint64_t failFrom_ = kNever;  // write numbers counted by writes_
  std::uint64_t cut_ = kNever;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reads_;  // offset, length

  struct RecordedWrite {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    std::uint64_t flushesBefore;  // since Record()
  };
  bool recording_ = false;
  std::vector<std::uint8_t> recordStart_;
  std::uint64_t recordFlushes_ = 0;
  std::vector<RecordedWrite> recorded_;
};

// A ByteSource over bytes in memory, with a length it may lie about.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
  MemorySource(std::vector<std::uint8_t> bytes, std::uint64_t claimedSize) : bytes_(std::move(bytes)), size_(claimedSize) {}
  std::uint64_t SizeBytes() const override { return size_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  std::uint64_t Reads() const { return reads_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t size_;
  std::uint64_t reads_ = 0;
};

// A sink that keeps what it is given, at the offsets given; bytes it grows
// over without being sent hold `unwritten`, so a skipped range shows.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::uint8_t unwritten = 0) : unwritten_(unwritten) {}
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> bytes;
  int writes = 0;

 private:
  std::uint8_t unwritten_;
};

// The check's findings on `bytes` as a whole medium.
FatxCheckResult CheckBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace kallowen::testing
