// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/outcome.h"

namespace kallowen {

// The host file a qcow2 image lives in. Unlike a medium it grows: a write past
// its end extends it, and a read past its end stops short (the image reads
// the rest as zeros, as QEMU does: a compressed cluster's last sector may lie
// beyond the end of the file).
class Qcow2Host {
 public:
  virtual ~Qcow2Host() = default;

  // The file's length when it was opened.
  virtual std::uint64_t SizeBytes() const = 0;
  // Reads up to into.size() bytes at `offset`; `got` tells how many arrived (fewer only at the end).
  virtual Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) = 0;
  virtual Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  virtual Outcome Flush() = 0;
  virtual const std::string& Path() const = 0;
};

}  // namespace kallowen
