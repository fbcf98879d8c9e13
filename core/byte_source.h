#pragma once

#include <cstdint>
#include <span>

#include "core/outcome.h"

namespace kallowen {

// Where a volume is read from: a drive, an image file, bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The medium's length in bytes.
  virtual std::uint64_t SizeBytes() const = 0;

  // Reads all of `into` from `offset`; the range lies within SizeBytes().
  // Anything less than all of it is a failure.
  virtual Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

}  // namespace kallowen
