// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/byte_source.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/geometry.h"
#include "core/outcome.h"

namespace kallowen {

// A slot of a folder's listing handed to a walk's caller: in use (a name
// length of 1 … 42) or unusable (no name length, no marker); deleted slots
// and those after the end of the listing are not handed on.
struct FatxSlot {
  std::uint32_t folder = 0;   // the number the caller gave the folder
  std::uint32_t cluster = 0;  // the folder's cluster that holds the slot
  FatxSlotKind kind = FatxSlotKind::InUse;
  FatxEntrySpan bytes;
};

// The one walk of a directory tree, for the check and the volume alike:
// iterative, each folder read one cluster at a time up to the end of its
// listing, the sub-folders a caller queues while a folder is read walked next,
// the first of them first. The caller follows chains and numbers folders, so
// it decides what a cross-link or a loop is.
class FatxDirectoryWalk {
 public:
  // False stops the walk.
  using SlotHandler = std::function<bool(const FatxSlot& slot)>;

  FatxDirectoryWalk(ByteSource& source, const FatxGeometry& geometry) : source_(source), geometry_(geometry) {}

  // A folder to read, its clusters in chain order.
  void Queue(std::uint32_t folder, std::vector<std::uint32_t> chain);
  // Reads queued folders until none is left or `handle` stops it. The
  // outcome is a read of the medium that failed.
  Outcome Run(const SlotHandler& handle);

 private:
  struct Pending {
    std::uint32_t folder;
    std::vector<std::uint32_t> chain;
  };
  bool ReadFolder(const Pending& folder, const SlotHandler& handle, Outcome& outcome);

  ByteSource& source_;
  FatxGeometry geometry_;
  std::vector<Pending> pending_;  // the next folder last
  std::vector<Pending> queued_;   // queued while the current folder is read
};

}  // namespace kallowen
