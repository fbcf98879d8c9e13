#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/byte_medium.h"
#include "core/fatx_check.h"
#include "core/fatx_geometry.h"
#include "core/layout_writer.h"

namespace kallowen::testing {

// A medium in memory, zeros to start with, that can be made to fail or to be
// cut off: the Nth write from the arming on fails (WriteFailed) with every one
// after it, or the medium's persisted copy stops taking writes after the Nth,
// as a power cut leaves a stick, while the live bytes go on taking them.
class MemoryByteMedium final : public ByteMedium {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  explicit MemoryByteMedium(std::uint64_t sizeBytes, std::uint8_t fill = 0) : bytes_(static_cast<std::size_t>(sizeBytes), fill) {}
  explicit MemoryByteMedium(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t SizeBytes() const override { return bytes_.size(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override;

  void FailFromWrite(std::uint64_t n);  // the nth write from now (1 = the next) and all after it fail
  void CutAfterWrite(std::uint64_t n);  // writes after the nth from now never reach Persisted()

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const std::vector<std::uint8_t>& Persisted() const { return cut_ == kNever ? bytes_ : persisted_; }
  std::uint64_t Writes() const { return writes_; }
  std::uint64_t Flushes() const { return flushes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> persisted_;
  std::uint64_t writes_ = 0;
  std::uint64_t flushes_ = 0;
  std::uint64_t failFrom_ = kNever;  // write numbers counted by writes_
  std::uint64_t cut_ = kNever;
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

// A sink that keeps what it is given, at the offsets given.
class MemorySink final : public ByteSink {
 public:
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> bytes;
};

// The check's findings on `bytes` as a whole medium.
FatxCheckResult CheckBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace kallowen::testing
