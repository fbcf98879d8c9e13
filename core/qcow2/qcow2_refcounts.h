// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/outcome.h"
#include "core/qcow2/qcow2_header.h"
#include "core/qcow2/qcow2_host.h"

namespace kallowen {

// A qcow2 image's refcounts: the refcount table kept in memory, its blocks
// cached as they are read, free clusters found by their count of 0, and
// changes written in the order a cut can only turn into leaks.
class Qcow2Refcounts {
 public:
  // `hostEnd` is the writer's record of the file's length (it grows as clusters are written).
  Outcome Load(Qcow2Host& host, const Qcow2Header& header, std::uint64_t& hostEnd);

  // Cluster `index`'s count (0 where no block covers it).
  Outcome Count(std::uint64_t index, std::uint64_t& count);

  // A free cluster (count 0, not in `reserved`), the lowest one from where the
  // last search stopped; it is added to `reserved`.
  Outcome Reserve(std::set<std::uint64_t>& reserved, std::uint64_t& index);

  // Adds `delta` (+1 or -1) to each cluster's count. Blocks that do not exist
  // yet are made first (each counting itself; the table grown when it is too
  // short), then the counts written and flushed. `reserved` are the clusters
  // taken but not yet counted; new blocks avoid them.
  Outcome Change(const std::vector<std::uint64_t>& clusters, int delta, const std::set<std::uint64_t>& reserved);

  std::uint64_t EntriesPerBlock() const { return entriesPerBlock_; }

 private:
  void ForgetCleanBlocks();
  Outcome Block(std::uint64_t block, std::vector<std::uint8_t>*& bytes);  // nullptr when not allocated
  std::uint64_t Get(const std::vector<std::uint8_t>& block, std::uint64_t entry) const;
  void Set(std::vector<std::uint8_t>& block, std::uint64_t entry, std::uint64_t value) const;
  std::uint64_t BlockOffset(std::uint64_t block) const { return block < table_.size() ? table_[static_cast<std::size_t>(block)] : 0; }
  Outcome MakeBlock(std::uint64_t block, const std::set<std::uint64_t>& reserved);
  Outcome GrowTable(std::uint64_t block, const std::set<std::uint64_t>& reserved);
  Outcome WriteTableEntry(std::uint64_t block);
  Outcome WriteBlockRange(std::uint64_t block, std::uint64_t firstEntry, std::uint64_t lastEntry);

  Qcow2Host* host_ = nullptr;
  std::uint64_t* hostEnd_ = nullptr;
  std::uint64_t clusterBytes_ = 0;
  std::uint32_t clusterBits_ = 0;
  std::uint32_t widthBits_ = 16;
  std::uint64_t entriesPerBlock_ = 0;
  std::uint64_t tableOffset_ = 0;
  std::uint64_t tableClusters_ = 0;
  std::vector<std::uint64_t> table_;  // block offsets (bits 9–63 of each entry)
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> blocks_;
  std::uint64_t searchFrom_ = 0;
};

}  // namespace kallowen
