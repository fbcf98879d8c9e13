/*
 * Gathers writes at given offsets into one growing buffer, which Bytes() then exposes by
 * reference.
 */
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/byte_sink.h"

namespace kallowen {

// A small file read off a volume into memory.
class MemorySink final : public ByteSink {
 public:
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // Grows, never shrinks: 4 bytes at offset 6 make an empty buffer 10 long, the skipped 6
    // reading as zero.
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(static_cast<std::size_t>(offset + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return Outcome::Success();
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kallowen
