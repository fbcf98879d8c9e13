// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "core/byte_medium.h"

namespace kallowen {

// The bytes [offset, offset + size) of another medium as a medium of their
// own: a partition of a console disk, on which FatxVolume and CheckFatx run
// as on a memory unit. Reads and writes stay inside the window; a range
// that would leave it is ReadFailed or WriteFailed, never passed on.
class WindowMedium final : public ByteMedium {
 public:
  WindowMedium(ByteMedium& whole, std::uint64_t offsetBytes, std::uint64_t sizeBytes)
      : whole_(whole), offsetBytes_(offsetBytes), sizeBytes_(sizeBytes) {}

  std::uint64_t OffsetBytes() const { return offsetBytes_; }
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override { return whole_.Flush(); }

 private:
  bool Inside(std::uint64_t offset, std::uint64_t bytes) const {
    return offset <= sizeBytes_ && bytes <= sizeBytes_ - offset;
  }

  ByteMedium& whole_;
  std::uint64_t offsetBytes_;
  std::uint64_t sizeBytes_;
};

}  // namespace kallowen
