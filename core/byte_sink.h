// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "core/outcome.h"

namespace kallowen {

// Where bytes go by offset: a file, a raw volume, memory, a ZIP entry, or a
// sink that compares instead of writing.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes` at absolute `offset`. Anything less is a failure.
  virtual Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace kallowen
