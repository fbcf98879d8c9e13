#pragma once

#include <cstdint>
#include <span>

#include "core/byte_source.h"
#include "core/outcome.h"

namespace kallowen {

// A medium a volume can be changed on: read, written in place, flushed.
// Never grows: every range lies within SizeBytes().
class ByteMedium : public ByteSource {
 public:
  // Writes all of `bytes` at `offset`; anything less is a failure.
  virtual Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

  // Pushes everything written so far down to the medium. A change is only
  // reported done after this succeeds.
  virtual Outcome Flush() = 0;
};

}  // namespace kallowen
