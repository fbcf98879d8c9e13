// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/disk/window_medium.h"

namespace kallowen {

// Shifts each read or write by the window's start once Inside has accepted its range; a refused
// request returns its failure without reaching the underlying medium.
Outcome WindowMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (!Inside(offset, into.size())) return Outcome::Failure(Status::ReadFailed, "");
  return whole_.ReadAt(offsetBytes_ + offset, into);
}

Outcome WindowMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!Inside(offset, bytes.size())) return Outcome::Failure(Status::WriteFailed, "");
  return whole_.WriteAt(offsetBytes_ + offset, bytes);
}

}  // namespace kallowen
