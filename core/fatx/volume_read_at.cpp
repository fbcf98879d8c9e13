// SPDX-License-Identifier: GPL-3.0-or-later
// A file read in pieces, as a mounted volume's readers ask for it: only the
// clusters of the piece are read, the chain followed as far as it ends.
#include <algorithm>

#include "core/fatx/cluster_run.h"
#include "core/fatx/path.h"
#include "core/fatx/volume.h"

namespace kallowen {

// Reads at most `into.size()` bytes from `offset`; `got` falls short of that only where the file
// ends. On a failure `got` stays 0, even if earlier runs have already filled part of `into`.
Outcome FatxVolume::ReadFileAt(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> into,
                               std::uint64_t& got) {
  got = 0;
  Found found;
  if (Outcome outcome = Locate(path, found); !outcome.ok()) return outcome;
  const std::string at(path);
  if (found.entry.IsFolder()) return Outcome::Failure(Status::IsAFolder, at);
  // The damage lookup goes by path, so the path is built from the name stored in the entry, not
  // the caller's spelling.
  const std::string stored = found.slot == kNoSlot ? "/" : JoinFatxPath(found.parent.path, found.entry.name);
  if (check_.ChainDamaged(stored)) return Outcome::Failure(Status::VolumeDamaged, at);  // other bytes than the file's
  const std::uint64_t size = found.entry.sizeBytes;
  // Past this line `size - offset` cannot wrap and `wanted` is at least 1, which the `- 1` in
  // `lastIndex` needs.
  if (offset >= size || into.empty()) return Outcome::Success();
  const std::uint64_t wanted = std::min<std::uint64_t>(into.size(), size - offset);
  const std::uint64_t clusterBytes = ClusterSize();
  const auto firstIndex = static_cast<std::size_t>(offset / clusterBytes);
  // With 16384-byte clusters, offset 20000 and 30000 bytes wanted, the piece spans indexes 1 to 3
  // (49999 / 16384).
  const auto lastIndex = static_cast<std::size_t>((offset + wanted - 1) / clusterBytes);
  std::vector<std::uint32_t> chain;
  if (Outcome outcome = table_.Follow(found.entry.firstCluster, static_cast<std::uint32_t>(lastIndex + 1), at, chain);
      !outcome.ok()) {
    return outcome;
  }
  std::uint64_t done = 0;
  for (std::size_t index = firstIndex; index <= lastIndex;) {
    // Consecutive clusters are read in one go.
    const std::size_t count = ConsecutiveClusters(chain, index, lastIndex + 1 - index);
    // Non-zero only in the first run (20000 - 16384 = 3616 in that example); later runs start on a
    // cluster boundary.
    const std::uint64_t within = (offset + done) - index * clusterBytes;
    const std::uint64_t bytes = std::min<std::uint64_t>(count * clusterBytes - within, wanted - done);
    const std::span<std::uint8_t> piece = into.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(bytes));
    if (Outcome outcome = medium_->ReadAt(geometry_.ClusterOffset(chain[index]) + within, piece); !outcome.ok()) {
      return outcome;
    }
    done += bytes;
    index += count;
  }
  got = done;
  return Outcome::Success();
}

// False also for a folder, the root or a path that cannot be located, so it does not promise a
// successful read.
bool FatxVolume::ReadsDamaged(std::string_view path) {
  Found found;
  if (!Locate(path, found).ok() || found.slot == kNoSlot || found.entry.IsFolder()) return false;
  return check_.ChainDamaged(JoinFatxPath(found.parent.path, found.entry.name));
}

}  // namespace kallowen
