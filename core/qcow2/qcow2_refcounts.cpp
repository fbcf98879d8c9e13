// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/qcow2/qcow2_refcounts.h"

#include <algorithm>

namespace kallowen {
namespace {

// Keeps the image's cluster reference counts, found in two steps: table_ gives the host offset of
// a refcount block, and the block holds the counts of a range of clusters. Load must run first.
// Reserve only picks free clusters and notes them in the caller's set; Change later counts them,
// writing the touched blocks and flushing. Where a range has no block yet, Change has MakeBlock
// add one, which in turn calls GrowTable when the table is too short. Both may call Change again
// to count or free the clusters they handle.
constexpr std::uint64_t kBlockOffsetMask = ~std::uint64_t{511};  // bits 9–63 of a refcount table entry
// Past this number the whole cache is emptied; with 64 KiB clusters that is at 16 MiB of blocks.
constexpr std::size_t kMaxCachedBlocks = 256;

}  // namespace

// Keeps the address of `hostEnd`, which the caller and this class both raise, so it must outlive
// this object's use. The whole table stays in memory; blocks are read when first needed.
Outcome Qcow2Refcounts::Load(Qcow2Host& host, const Qcow2Header& header, std::uint64_t& hostEnd) {
  host_ = &host;
  hostEnd_ = &hostEnd;
  clusterBits_ = header.clusterBits;
  clusterBytes_ = header.ClusterBytes();
  widthBits_ = 1u << header.refcountOrder;
  // 64 KiB clusters with 16-bit counts give 32768 entries, so one block covers 2 GiB of the host
  // file.
  entriesPerBlock_ = clusterBytes_ * 8 / widthBits_;
  tableOffset_ = header.refcountTableOffset;
  tableClusters_ = header.refcountTableClusters;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tableClusters_ * clusterBytes_));
  std::size_t got = 0;
  if (Outcome read = host.ReadAt(tableOffset_, bytes, got); !read.ok()) return read;
  // A table cut short by the file's end is filled up with 0, the mark for "no block".
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), 0);
  table_.resize(bytes.size() / 8);
  for (std::size_t i = 0; i < table_.size(); ++i) {
    table_[i] = Qcow2Be(std::span(bytes).subspan(i * 8, 8)) & kBlockOffsetMask;
    if (table_[i] % clusterBytes_ != 0) return Outcome::Failure(Status::Qcow2Damaged, host.Path());
  }
  blocks_.clear();
  searchFrom_ = 0;
  return Outcome::Success();
}

// Between changes every cached block is on disk already.
void Qcow2Refcounts::ForgetCleanBlocks() {
  // Invalidates pointers handed out by Block, so Reserve and Change call it before they take any.
  if (blocks_.size() >= kMaxCachedBlocks) blocks_.clear();
}

// Success with null `bytes` means the range has no block, which Count reports as 0. The pointer
// holds until the cache is emptied.
Outcome Qcow2Refcounts::Block(std::uint64_t block, std::vector<std::uint8_t>*& bytes) {
  bytes = nullptr;
  const std::uint64_t offset = BlockOffset(block);
  if (offset == 0) return Outcome::Success();
  if (const auto found = blocks_.find(block); found != blocks_.end()) {
    bytes = &found->second;
    return Outcome::Success();
  }
  std::vector<std::uint8_t> read(static_cast<std::size_t>(clusterBytes_));
  std::size_t got = 0;
  if (Outcome outcome = host_->ReadAt(offset, read, got); !outcome.ok()) return outcome;
  std::fill(read.begin() + static_cast<std::ptrdiff_t>(got), read.end(), 0);
  bytes = &(blocks_[block] = std::move(read));
  return Outcome::Success();
}

std::uint64_t Qcow2Refcounts::Get(const std::vector<std::uint8_t>& block, std::uint64_t entry) const {
  if (widthBits_ < 8) {
    // Narrow counts fill a byte from its low bits up: with 4-bit counts, entry 5 starts at bit 20,
    // which is the upper half of byte 2.
    const std::uint64_t bit = entry * widthBits_;
    return (block[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & ((1u << widthBits_) - 1);
  }
  const std::size_t bytes = widthBits_ / 8;
  return Qcow2Be(std::span(block).subspan(static_cast<std::size_t>(entry * bytes), static_cast<std::size_t>(bytes)));
}

// Changes only the given buffer; the caller still has to write it, as Change does with
// WriteBlockRange.
void Qcow2Refcounts::Set(std::vector<std::uint8_t>& block, std::uint64_t entry, std::uint64_t value) const {
  if (widthBits_ < 8) {
    const std::uint64_t bit = entry * widthBits_;
    // Keeps the neighbours in the same byte: with 2-bit counts, entry 5 is bits 2–3 of byte 1, so
    // the mask is 0x0c.
    const unsigned mask = ((1u << widthBits_) - 1) << (bit % 8);
    std::uint8_t& byte = block[static_cast<std::size_t>(bit / 8)];
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << (bit % 8)) & mask));
    return;
  }
  const std::size_t bytes = widthBits_ / 8;
  Qcow2PutBe(std::span(block).subspan(static_cast<std::size_t>(entry * bytes), static_cast<std::size_t>(bytes)), value);
}

Outcome Qcow2Refcounts::Count(std::uint64_t index, std::uint64_t& count) {
  count = 0;
  std::vector<std::uint8_t>* block = nullptr;
  if (Outcome outcome = Block(index / entriesPerBlock_, block); !outcome.ok()) return outcome;
  if (block != nullptr) count = Get(*block, index % entriesPerBlock_);
  return Outcome::Success();
}

// Takes the lowest free cluster from searchFrom_ on and adds it to `reserved`, leaving its count
// at 0 on disk. The cluster may lie past the host file's end; writing to it extends the file.
Outcome Qcow2Refcounts::Reserve(std::set<std::uint64_t>& reserved, std::uint64_t& index) {
  ForgetCleanBlocks();
  // Cluster 0 holds the header, so the search starts at 1 at the earliest.
  for (std::uint64_t at = std::max<std::uint64_t>(searchFrom_, 1);; ++at) {
    std::uint64_t count = 0;
    if (Outcome outcome = Count(at, count); !outcome.ok()) return outcome;
    // A count of 0 alone isn't enough: clusters reserved earlier are still uncounted, and the
    // failed insert skips them.
    if (count == 0 && reserved.insert(at).second) {
      index = at;
      searchFrom_ = at + 1;
      return Outcome::Success();
    }
  }
}

// Doesn't flush; the block it points at must be on disk before, which MakeBlock sees to.
Outcome Qcow2Refcounts::WriteTableEntry(std::uint64_t block) {
  std::uint8_t entry[8];
  Qcow2PutBe(entry, table_[static_cast<std::size_t>(block)]);
  return host_->WriteAt(tableOffset_ + block * 8, entry);
}

// The block must be in the cache, as `at` throws otherwise. Counts narrower than a byte are
// widened to whole bytes: 4-bit entries 3 to 5 give bytes 1 and 2, so entry 2 is rewritten with
// its cached value.
Outcome Qcow2Refcounts::WriteBlockRange(std::uint64_t block, std::uint64_t firstEntry, std::uint64_t lastEntry) {
  const std::vector<std::uint8_t>& bytes = blocks_.at(block);
  const std::uint64_t first = firstEntry * widthBits_ / 8;
  const std::uint64_t end = ((lastEntry + 1) * widthBits_ + 7) / 8;
  return host_->WriteAt(table_[static_cast<std::size_t>(block)] + first, std::span(bytes).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)));
}

// A block for the clusters of `block`'s range, placed in that range (all of
// it free, as no block counts it yet), counting itself: written and flushed
// before the table entry that makes it count.
Outcome Qcow2Refcounts::MakeBlock(std::uint64_t block, const std::set<std::uint64_t>& reserved) {
  // Growing can itself add the wanted block, when the new region falls in that block's range;
  // making a second one would orphan the first.
  if (block >= table_.size()) {
    if (Outcome grown = GrowTable(block, reserved); !grown.ok()) return grown;
    if (BlockOffset(block) != 0) return Outcome::Success();  // the grown table's own blocks include it
  }
  const std::uint64_t first = block * entriesPerBlock_;
  std::uint64_t at = first;
  while (at < first + entriesPerBlock_ && (reserved.count(at) != 0 || at == 0)) ++at;
  const bool inOwnRange = at < first + entriesPerBlock_;
  if (!inOwnRange) {
    // Every cluster of the range is taken by the write being counted: the
    // block goes past everything in use, counted by the block there (made
    // first where there is none: that one has room in its own range).
    at = std::max((*hostEnd_ + clusterBytes_ - 1) >> clusterBits_, *reserved.rbegin() + 1);
    for (;; ++at) {
      if (BlockOffset(at / entriesPerBlock_) == 0) {
        if (Outcome made = MakeBlock(at / entriesPerBlock_, reserved); !made.ok()) return made;
      }
      // Read after any block was made above, since that block may have settled on this very
      // cluster.
      std::uint64_t count = 0;
      if (Outcome counted = Count(at, count); !counted.ok()) return counted;
      if (count == 0 && reserved.count(at) == 0) break;
    }
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(clusterBytes_), 0);
  // If the range's first cluster is reserved and the second is not, the block goes to the second
  // and sets its own entry 1 to 1.
  if (inOwnRange) Set(bytes, at - first, 1);
  const std::uint64_t offset = at << clusterBits_;
  if (Outcome written = host_->WriteAt(offset, bytes); !written.ok()) return written;
  *hostEnd_ = std::max(*hostEnd_, offset + clusterBytes_);
  if (Outcome flushed = host_->Flush(); !flushed.ok()) return flushed;
  if (!inOwnRange) {
    // The block's cluster is counted, and that count flushed, before the table points at it.
    if (Outcome counted = Change({at}, +1, reserved); !counted.ok()) return counted;
  }
  table_[static_cast<std::size_t>(block)] = offset;
  blocks_[block] = std::move(bytes);
  if (Outcome written = WriteTableEntry(block); !written.ok()) return written;
  return host_->Flush();
}

// A longer table, written past everything the image uses, together with the
// blocks that count it (and themselves); the header is switched to it only
// once all of that is on disk, and the old table's clusters are freed after.
Outcome Qcow2Refcounts::GrowTable(std::uint64_t block, const std::set<std::uint64_t>& reserved) {
  const std::uint64_t entriesPerCluster = clusterBytes_ / 8;
  // Rounded up to a cluster border, because the file may end inside a cluster.
  std::uint64_t start = (*hostEnd_ + clusterBytes_ - 1) >> clusterBits_;
  if (!reserved.empty()) start = std::max(start, *reserved.rbegin() + 1);
  const auto missing = [&](std::uint64_t from, std::uint64_t to) {  // blocks with no offset, [from, to]
    std::vector<std::uint64_t> blocks;
    for (std::uint64_t b = from; b <= to; ++b) {
      if (BlockOffset(b) == 0) blocks.push_back(b);
    }
    return blocks;
  };
  // At least doubles the table, so that growing stays rare, or goes further if `block` needs it.
  // With 8192 entries per cluster, block 8192 needs (8192 + 8192) / 8192 = 2 clusters.
  std::uint64_t tableClusters = std::max(tableClusters_ * 2, (block + entriesPerCluster) / entriesPerCluster);
  std::vector<std::uint64_t> newBlocks;
  // The region's size and the blocks it needs depend on each other, so both are worked out again
  // until a round changes nothing. With 64 KiB clusters and 16-bit counts, a start at cluster
  // 268435456 and a 2-cluster table: round one finds block 8192 missing, round two, with that
  // block included, finds the same, and the region is 3 clusters.
  for (int round = 0; round < 64; ++round) {
    const std::uint64_t last = start + newBlocks.size() + tableClusters - 1;
    const std::uint64_t maxBlock = std::max(block, last / entriesPerBlock_);
    const std::uint64_t needed = std::max(tableClusters, (maxBlock + entriesPerCluster) / entriesPerCluster);
    std::vector<std::uint64_t> blocks =
        missing(start / entriesPerBlock_, (start + newBlocks.size() + needed - 1) / entriesPerBlock_);
    if (needed == tableClusters && blocks == newBlocks) break;
    tableClusters = needed;
    newBlocks = std::move(blocks);
  }
  const std::uint64_t regionEnd = start + newBlocks.size() + tableClusters;
  // The new blocks come first in the region, then the table.
  const std::uint64_t newTableOffset = (start + newBlocks.size()) << clusterBits_;

  std::vector<std::uint64_t> table = table_;
  table.resize(static_cast<std::size_t>(tableClusters * entriesPerCluster), 0);
  for (std::size_t i = 0; i < newBlocks.size(); ++i) table[static_cast<std::size_t>(newBlocks[i])] = (start + i) << clusterBits_;
  table_ = table;  // so Block() finds the new blocks; the header still names the old table
  // Put in the cache as zeros, so that Block finds them there and doesn't read a place that hasn't
  // been written.
  for (std::size_t i = 0; i < newBlocks.size(); ++i) blocks_[newBlocks[i]] = std::vector<std::uint8_t>(static_cast<std::size_t>(clusterBytes_), 0);

  // Count the region's clusters in the blocks covering them, old or new.
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> touched;  // block → first, last entry
  for (std::uint64_t c = start; c < regionEnd; ++c) {
    const std::uint64_t b = c / entriesPerBlock_;
    std::vector<std::uint8_t>* bytes = nullptr;
    if (Outcome outcome = Block(b, bytes); !outcome.ok()) return outcome;
    Set(*bytes, c % entriesPerBlock_, 1);
    auto [it, fresh] = touched.try_emplace(b, c % entriesPerBlock_, c % entriesPerBlock_);
    // The clusters come in rising order, so the first entry stands and each later one becomes the
    // last.
    if (!fresh) it->second.second = c % entriesPerBlock_;
  }
  for (std::size_t i = 0; i < newBlocks.size(); ++i) {
    const std::uint64_t at = table_[static_cast<std::size_t>(newBlocks[i])];
    if (Outcome w = host_->WriteAt(at, blocks_.at(newBlocks[i])); !w.ok()) return w;
  }
  // Blocks that existed before get only their changed part; the new ones went down whole above.
  for (const auto& [b, range] : touched) {
    if (std::find(newBlocks.begin(), newBlocks.end(), b) != newBlocks.end()) continue;
    if (Outcome w = WriteBlockRange(b, range.first, range.second); !w.ok()) return w;
  }
  std::vector<std::uint8_t> tableBytes(table.size() * 8);
  for (std::size_t i = 0; i < table.size(); ++i) Qcow2PutBe(std::span(tableBytes).subspan(i * 8, 8), table[i]);
  if (Outcome w = host_->WriteAt(newTableOffset, tableBytes); !w.ok()) return w;
  *hostEnd_ = std::max(*hostEnd_, regionEnd << clusterBits_);
  if (Outcome flushed = host_->Flush(); !flushed.ok()) return flushed;

  // Offset and length go in one 12-byte write, so the header isn't given the new offset in one
  // write and the new length in another.
  std::uint8_t field[12];
  Qcow2PutBe(std::span(field).subspan(0, 8), newTableOffset);
  Qcow2PutBe(std::span(field).subspan(8, 4), tableClusters);
  if (Outcome w = host_->WriteAt(kQcow2RefcountTableField, field); !w.ok()) return w;
  // The old table may be freed only once the header on disk no longer names it.
  if (Outcome flushed = host_->Flush(); !flushed.ok()) return flushed;
  std::vector<std::uint64_t> oldClusters;
  // Gathered from the old offset and length, which the next two lines replace.
  for (std::uint64_t i = 0; i < tableClusters_; ++i) oldClusters.push_back((tableOffset_ >> clusterBits_) + i);
  tableOffset_ = newTableOffset;
  tableClusters_ = tableClusters;
  return Change(oldClusters, -1, reserved);
}

// Raises or lowers each listed cluster's count by one, in the cached blocks first and then on
// disk. Only the sign of `delta` matters. A cluster listed twice changes by two, because its count
// is read again from the cache each time.
Outcome Qcow2Refcounts::Change(const std::vector<std::uint64_t>& clusters, int delta,
                               const std::set<std::uint64_t>& reserved) {
  if (clusters.empty()) return Outcome::Success();
  ForgetCleanBlocks();
  // Shifting by 64 would be undefined, so full-width counts are treated apart; 16-bit counts stop
  // at 65535.
  const std::uint64_t max = widthBits_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << widthBits_) - 1;
  std::set<std::uint64_t> blocksNeeded;
  for (const std::uint64_t c : clusters) blocksNeeded.insert(c / entriesPerBlock_);
  // Missing blocks are made before any block pointer is taken, since MakeBlock can come back into
  // Change and empty the cache. The offset is looked up anew for each, as making one block may
  // have brought in another.
  for (const std::uint64_t b : blocksNeeded) {
    if (BlockOffset(b) != 0) continue;
    // Without a block the counts are already 0 and can't go lower.
    if (delta < 0) return Outcome::Failure(Status::Qcow2Damaged, host_->Path());
    if (Outcome made = MakeBlock(b, reserved); !made.ok()) return made;
  }
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> touched;
  for (const std::uint64_t c : clusters) {
    const std::uint64_t b = c / entriesPerBlock_;
    const std::uint64_t entry = c % entriesPerBlock_;
    std::vector<std::uint8_t>* bytes = nullptr;
    if (Outcome outcome = Block(b, bytes); !outcome.ok()) return outcome;
    if (bytes == nullptr) return Outcome::Failure(Status::Qcow2Damaged, host_->Path());
    const std::uint64_t count = Get(*bytes, entry);
    // Refused rather than wrapped: a count going from 0 to its maximum, or back to 0, would
    // misstate who uses the cluster.
    if ((delta < 0 && count == 0) || (delta > 0 && count == max)) {
      return Outcome::Failure(Status::Qcow2Damaged, host_->Path());
    }
    Set(*bytes, entry, delta > 0 ? count + 1 : count - 1);
    // A freed cluster below the search start would be passed over; if 40 becomes free while the
    // search stands at 900, it goes back to 40.
    if (delta < 0 && count == 1) searchFrom_ = std::min(searchFrom_, c);
    auto [it, fresh] = touched.try_emplace(b, entry, entry);
    if (!fresh) {
      // The list may be in any order, so both ends are adjusted.
      it->second.first = std::min(it->second.first, entry);
      it->second.second = std::max(it->second.second, entry);
    }
  }
  // One write per block, from its first changed entry to its last; those between keep their values
  // from the cache.
  for (const auto& [b, range] : touched) {
    if (Outcome w = WriteBlockRange(b, range.first, range.second); !w.ok()) return w;
  }
  // Callers build on this: CommitTables writes the entries pointing at new clusters only after
  // their counts are flushed.
  return host_->Flush();
}

}  // namespace kallowen
