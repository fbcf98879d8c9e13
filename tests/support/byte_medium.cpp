#include "tests/support/byte_medium.h"

#include <algorithm>

#include "core/fatx_volume.h"

namespace kallowen::testing {

Outcome MemoryByteMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
    return Outcome::Failure(Status::ReadFailed, "memory", 22);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return Outcome::Success();
}

Outcome MemoryByteMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  ++writes_;
  if (writes_ >= failFrom_) return Outcome::Failure(Status::WriteFailed, "memory", 5);
  if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
    return Outcome::Failure(Status::WriteFailed, "memory", 28);
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  if (cut_ != kNever && writes_ <= cut_) {
    std::copy(bytes.begin(), bytes.end(), persisted_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return Outcome::Success();
}

Outcome MemoryByteMedium::Flush() {
  ++flushes_;
  if (writes_ >= failFrom_) return Outcome::Failure(Status::FlushFailed, "memory", 5);
  return Outcome::Success();
}

void MemoryByteMedium::FailFromWrite(std::uint64_t n) { failFrom_ = writes_ + n; }

void MemoryByteMedium::CutAfterWrite(std::uint64_t n) {
  persisted_ = bytes_;
  cut_ = writes_ + n;
}

Outcome MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  ++reads_;
  if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
    return Outcome::Failure(Status::ReadFailed, "source", 5);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return Outcome::Success();
}

Outcome MemorySink::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> piece) {
  if (bytes.size() < offset + piece.size()) bytes.resize(static_cast<std::size_t>(offset + piece.size()));
  std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return Outcome::Success();
}

namespace {

class ConstSource final : public ByteSource {
 public:
  explicit ConstSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t SizeBytes() const override { return bytes_.size(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return Outcome::Success();
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

}  // namespace

FatxCheckResult CheckBytes(const std::vector<std::uint8_t>& bytes) {
  ConstSource source(bytes);
  return CheckFatx(source);
}

}  // namespace kallowen::testing
