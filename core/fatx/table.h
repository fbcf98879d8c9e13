// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/byte_medium.h"
#include "core/byte_source.h"
#include "core/fatx/format.h"
#include "core/fatx/geometry.h"
#include "core/outcome.h"

namespace kallowen {

// Stores entry `index` of a table of `entryBytes`-wide entries into `bytes`, which start at entry 0.
void PutFatxTableEntry(std::span<std::uint8_t> bytes, std::size_t index, std::uint64_t entryBytes, std::uint32_t value);

// A volume's allocation table in memory: every entry widened to 32 bits, the
// 4096-byte pieces changed since the last write back, and where the search
// for free clusters goes on.
class FatxTable {
 public:
  // Reads the table `geometry` places after the header.
  Outcome Read(ByteSource& source, const FatxGeometry& geometry);

  const FatxEntryValues& Values() const { return values_; }
  std::size_t Entries() const { return entries_.size(); }
  std::uint32_t At(std::uint32_t index) const { return entries_[index]; }
  // Free entries among the usable clusters 1 … lastCluster.
  std::uint32_t FreeClusters() const { return freeClusters_; }

  // `count` free clusters, searched on from the last ones taken; false, and
  // none, when fewer are free. They stay free until set.
  bool Take(std::uint32_t count, std::vector<std::uint32_t>& clusters);
  void Set(std::uint32_t cluster, std::uint32_t value);
  // Links `chain` cluster to cluster and ends it at its last.
  void SetChain(const std::vector<std::uint32_t>& chain);
  // Writes the pieces set since the last write back; the caller flushes.
  Outcome WriteBack(ByteMedium& medium);

  // The chain from `first`: `limit` clusters, or all to its end when `limit`
  // is 0. VolumeDamaged at `path` where it leaves the usable clusters, meets
  // a cluster twice or ends before `limit`.
  Outcome Follow(std::uint32_t first, std::uint32_t limit, const std::string& path,
                 std::vector<std::uint32_t>& chain) const;

 private:
  FatxGeometry geometry_;
  FatxEntryValues values_ = FatxEntryValuesFor(2);
  std::vector<std::uint32_t> entries_;
  std::vector<bool> dirtySectors_;
  std::uint32_t freeClusters_ = 0;
  std::uint32_t rover_ = 1;
};

}  // namespace kallowen
