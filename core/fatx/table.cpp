// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/table.h"

namespace kallowen {

void PutFatxTableEntry(std::span<std::uint8_t> bytes, std::size_t index, std::uint64_t entryBytes, std::uint32_t value) {
  if (entryBytes == 4) {
    WriteLe32(&bytes[index * 4], value);
  } else {
    WriteLe16(&bytes[index * 2], value);
  }
}

Outcome FatxTable::Read(ByteSource& source, const FatxGeometry& geometry) {
  geometry_ = geometry;
  values_ = FatxEntryValuesFor(geometry.entryBytes);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(geometry.tableBytes));
  if (Outcome outcome = source.ReadAt(geometry.TableOffset(), bytes); !outcome.ok()) return outcome;
  const auto width = static_cast<std::size_t>(geometry.entryBytes);
  entries_.assign(bytes.size() / width, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i] = width == 4 ? ReadLe32(&bytes[4 * i]) : ReadLe16(&bytes[2 * i]);
  }
  dirtySectors_.assign(bytes.size() / kFatxSectorBytes, false);
  freeClusters_ = 0;
  // Entry 0 is no usable cluster and stays out of the count. The second bound keeps the scan
  // inside the entries actually read.
  for (std::uint32_t cluster = 1; cluster <= geometry.lastCluster && cluster < entries_.size(); ++cluster) {
    if (entries_[cluster] == values_.free) ++freeClusters_;
  }
  return Outcome::Success();
}

bool FatxTable::Take(std::uint32_t count, std::vector<std::uint32_t>& clusters) {
  clusters.clear();
  // This test also ends the loop below: with enough free entries, one lap from rover_, wrapping
  // from lastCluster to 1, finds `count` different clusters.
  if (count > freeClusters_) return false;
  clusters.reserve(count);
  std::uint32_t cluster = rover_;
  while (clusters.size() < count) {
    if (cluster > geometry_.lastCluster) cluster = 1;
    if (entries_[cluster] == values_.free) clusters.push_back(cluster);
    ++cluster;
  }
  // Nothing is marked as taken here. Until Set changes their entries, a search that comes round
  // again can return the same clusters.
  rover_ = cluster;
  return true;
}

void FatxTable::Set(std::uint32_t cluster, std::uint32_t value) {
  // The count moves only when an entry changes between free and taken, so relinking a taken
  // cluster leaves it as it was.
  if (entries_[cluster] == values_.free && value != values_.free) --freeClusters_;
  if (entries_[cluster] != values_.free && value == values_.free) ++freeClusters_;
  entries_[cluster] = value;
  // The entry's byte offset gives its sector: with 2-byte entries, cluster 5000 lies at byte
  // 10000, which is in sector 2 of 4096 bytes.
  dirtySectors_[std::size_t{cluster} * static_cast<std::size_t>(geometry_.entryBytes) / kFatxSectorBytes] = true;
}

void FatxTable::SetChain(const std::vector<std::uint32_t>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // For the chain 5, 6, 9 this sets 5 to 6, 6 to 9 and 9 to the end mark.
    Set(chain[i], i + 1 < chain.size() ? chain[i + 1] : values_.endOfChain);
  }
}

Outcome FatxTable::WriteBack(ByteMedium& medium) {
  std::vector<std::uint8_t> sector(kFatxSectorBytes);
  const auto width = static_cast<std::size_t>(geometry_.entryBytes);
  const std::size_t perSector = kFatxSectorBytes / width;
  for (std::size_t s = 0; s < dirtySectors_.size(); ++s) {
    if (!dirtySectors_[s]) continue;
    // The whole sector is rebuilt from memory, so unchanged neighbours go out again with their
    // current values.
    for (std::size_t i = 0; i < perSector; ++i) PutFatxTableEntry(sector, i, width, entries_[s * perSector + i]);
    if (Outcome outcome = medium.WriteAt(geometry_.TableOffset() + s * kFatxSectorBytes, sector); !outcome.ok()) {
      return outcome;
    }
    // Cleared only once the write has succeeded: after a failure, this sector and the changed ones
    // behind it stay marked for the next write back.
    dirtySectors_[s] = false;
  }
  return Outcome::Success();
}

Outcome FatxTable::Follow(std::uint32_t first, std::uint32_t limit, const std::string& path,
                          std::vector<std::uint32_t>& chain) const {
  chain.clear();
  std::vector<bool> seen(std::size_t{geometry_.lastCluster} + 1, false);  // a loop, or a cluster twice
  std::uint32_t cluster = first;
  while (true) {
    // `first` and every later link pass the same test before being used as an index. As no cluster
    // may repeat, the loop ends after at most lastCluster rounds.
    if (cluster == 0 || cluster > geometry_.lastCluster || seen[cluster]) {
      return Outcome::Failure(Status::VolumeDamaged, path);
    }
    seen[cluster] = true;
    chain.push_back(cluster);
    // Returns before looking at the last cluster's own entry, so a chain longer than `limit` is
    // accepted and its surplus ignored.
    if (limit != 0 && chain.size() == limit) return Outcome::Success();
    const std::uint32_t next = entries_[cluster];
    if (next == values_.endOfChain) break;
    cluster = next;
  }
  if (limit != 0 && chain.size() < limit) return Outcome::Failure(Status::VolumeDamaged, path);
  return Outcome::Success();
}

}  // namespace kallowen
