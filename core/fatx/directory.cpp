// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/directory.h"

#include <utility>

namespace kallowen {

// Walks a directory tree with two lists instead of recursion. Folders the handler queues wait in
// queued_ until the current one is read, then move in reverse onto pending_, whose back is read
// next. Queuing A then B leaves A last, so A and its sub-folders come before B.
void FatxDirectoryWalk::Queue(std::uint32_t folder, std::vector<std::uint32_t> chain) {
  queued_.push_back({folder, std::move(chain)});
}

Outcome FatxDirectoryWalk::Run(const SlotHandler& handle) {
  Outcome outcome = Outcome::Success();
  bool going = true;
  for (;;) {
    // Depth first in stored order: the first sub-folder queued is read next.
    while (!queued_.empty()) {
      pending_.push_back(std::move(queued_.back()));
      queued_.pop_back();
    }
    if (!going || pending_.empty()) break;
    const Pending folder = std::move(pending_.back());
    pending_.pop_back();
    going = ReadFolder(folder, handle, outcome);
  }
  // queued_ was already drained above, so a stopped walk leaves no folders for a later Run.
  pending_.clear();
  return outcome;
}

bool FatxDirectoryWalk::ReadFolder(const Pending& folder, const SlotHandler& handle, Outcome& outcome) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(geometry_.clusterBytes));
  for (const std::uint32_t cluster : folder.chain) {
    outcome = source_.ReadAt(geometry_.ClusterOffset(cluster), bytes);
    if (!outcome.ok()) return false;
    for (std::size_t at = 0; at + kFatxDirectoryEntryBytes <= bytes.size(); at += kFatxDirectoryEntryBytes) {
      const FatxSlotKind kind = KindOfSlot(bytes[at]);
      // Ends this folder only: its remaining clusters go unread and the walk goes on.
      if (kind == FatxSlotKind::End) return true;
      if (kind == FatxSlotKind::Deleted) continue;
      if (!handle({folder.folder, cluster, kind, FatxEntrySpan(&bytes[at], kFatxDirectoryEntryBytes)})) return false;
    }
  }
  return true;
}

}  // namespace kallowen
