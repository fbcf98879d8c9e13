// SPDX-License-Identifier: GPL-3.0-or-later
// Many files and new folders put into one folder as one change: the folder read once, its
// names and free slots kept in memory while the batch is placed, and each
// step of the ordered write flushed once for all of them.
#include <algorithm>
#include <unordered_map>

#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"
#include "core/fatx/volume.h"

namespace kallowen {
namespace {

// Slots a new entry can take: the deleted ones before the end of the listing
// and every one from the end on (placing an entry hands the end on).
std::size_t UsableSlots(const std::vector<FatxSlotKind>& kinds) {
  std::size_t usable = 0;
  for (std::size_t slot = 0; slot < kinds.size(); ++slot) {
    if (kinds[slot] == FatxSlotKind::End) return usable + kinds.size() - slot;
    if (kinds[slot] == FatxSlotKind::Deleted) ++usable;
  }
  return usable;
}

}  // namespace

Outcome FatxVolume::GrowthOf(const std::string& path, bool isRoot, std::size_t clusters, std::size_t usable,
                             std::size_t newEntries, std::uint32_t& grow) const {
  const std::size_t missing = newEntries > usable ? newEntries - usable : 0;
  grow = static_cast<std::uint32_t>((missing + EntriesPerCluster() - 1) / EntriesPerCluster());
  if (grow > 0 && isRoot && (clusters + grow) * EntriesPerCluster() > kFatxMaxRootEntries) {
    return Outcome::Failure(Status::FolderFull, path);
  }
  return Outcome::Success();
}

Outcome FatxVolume::GrowthFor(std::string_view folderPath, std::size_t newEntries, std::uint32_t& grow) {
  grow = 0;
  if (newEntries == 0) return Outcome::Success();
  Folder folder;
  if (Outcome outcome = OpenFolder(folderPath, folder); !outcome.ok()) {
    if (outcome.status != Status::NotFound) return outcome;
    // A folder the same change makes: one cleared cluster, every slot free.
    return GrowthOf(NormalizedFatxPath(folderPath), false, 1, EntriesPerCluster(), newEntries, grow);
  }
  std::vector<FatxSlotKind> kinds(folder.SlotCount(), FatxSlotKind::End);
  for (std::size_t slot = 0; slot < folder.SlotCount(); ++slot) {
    kinds[slot] = KindOfSlot(folder.Slot(slot)[0]);
    if (kinds[slot] == FatxSlotKind::End) break;
  }
  return GrowthOf(folder.path, folder.isRoot, folder.clusters.size(), UsableSlots(kinds), newEntries, grow);
}

Outcome FatxVolume::PutEntries(std::string_view folderPath, const std::vector<FatxNewEntry>& files,
                               const FatxOpenContent& open) {
  const std::string at = NormalizedFatxPath(folderPath);
  if (Outcome outcome = Changeable(at); !outcome.ok()) return outcome;
  Folder folder;
  if (Outcome outcome = OpenFolder(at, folder); !outcome.ok()) return outcome;

  // The folder's names, read once: a clash is looked up, not searched for.
  std::unordered_map<std::string, std::size_t> slots;
  std::vector<FatxSlotKind> kinds(folder.SlotCount(), FatxSlotKind::End);
  bool ended = false;
  for (std::size_t slot = 0; slot < folder.SlotCount(); ++slot) {
    kinds[slot] = ended ? FatxSlotKind::End : KindOfSlot(folder.Slot(slot)[0]);
    if (kinds[slot] == FatxSlotKind::End) ended = true;
    if (kinds[slot] == FatxSlotKind::InUse) slots.emplace(FatxNameKey(DecodeEntry(folder.Slot(slot)).name), slot);
  }

  // Everything checked before the first write, as PutFile and MakeFolder check one.
  std::vector<std::size_t> targets(files.size(), kNoSlot);
  std::vector<std::vector<std::uint32_t>> oldChains(files.size());
  std::unordered_map<std::string, std::size_t> inBatch;
  std::size_t newEntries = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FatxNewEntry& file = files[i];
    const std::string full = JoinFatxPath(at, file.name);
    if (Outcome limits = CheckNewFatxEntry(at, file.name, file.sizeBytes); !limits.ok()) return limits;
    const std::string folded = FatxNameKey(file.name);
    if (!inBatch.emplace(folded, i).second) return Outcome::Failure(Status::AlreadyExists, full);
    const auto there = slots.find(folded);
    if (there == slots.end()) {
      ++newEntries;
      continue;
    }
    const FatxEntry entry = DecodeEntry(folder.Slot(there->second));
    if (entry.IsFolder()) return Outcome::Failure(file.replace ? Status::IsAFolder : Status::AlreadyExists, full);
    if (!file.replace || file.isFolder) return Outcome::Failure(Status::AlreadyExists, full);
    if (Outcome outcome = ChainOf(entry, full, oldChains[i]); !outcome.ok()) return outcome;
    targets[i] = there->second;
  }
  std::uint32_t grow = 0;
  if (Outcome room = GrowthOf(folder.path, folder.isRoot, folder.clusters.size(), UsableSlots(kinds), newEntries, grow);
      !room.ok()) {
    return room;
  }
  std::uint64_t needed = grow;
  for (std::size_t i = 0; i < files.size(); ++i) {
    needed += files[i].isFolder ? 1 : ClustersFor(files[i].sizeBytes);
    if (needed > table_.FreeClusters()) return Outcome::Failure(Status::VolumeFull, JoinFatxPath(at, files[i].name));
  }

  // Every file's data and every new folder's cleared cluster, into clusters
  // the table still calls free.
  FatxOrderedWrite write = NewWrite();
  std::vector<std::uint32_t> firstClusters(files.size(), 0);
  const std::vector<std::uint8_t> zeros(ClusterSize(), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].isFolder) {
      std::vector<std::uint32_t> taken;
      table_.Take(1, taken);
      if (Outcome outcome = write.Data(taken[0], zeros); !outcome.ok()) return Failed(outcome);
      write.NewChain(taken);
      firstClusters[i] = taken[0];
      continue;
    }
    const std::string full = JoinFatxPath(at, files[i].name);
    std::unique_ptr<ByteSource> content;
    if (Outcome outcome = open(i, content); !outcome.ok()) return Failed(outcome);
    if (content->SizeBytes() != files[i].sizeBytes) return Failed(Outcome::Failure(Status::SourceChanged, full));
    std::vector<std::uint32_t> chain;
    if (Outcome outcome = WriteContent(*content, files[i].sizeBytes, chain, write); !outcome.ok()) {
      return Failed(outcome);
    }
    firstClusters[i] = chain.empty() ? 0 : chain.front();
  }
  for (std::uint32_t n = 0; n < grow; ++n) {
    if (Outcome outcome = Grow(folder, write); !outcome.ok()) return Failed(outcome);
  }

  // The entries, each new one in the first free slot after the last taken.
  std::size_t next = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FatxNewEntry& file = files[i];
    FatxEntry entry;
    std::size_t slot = targets[i];
    if (slot != kNoSlot) {
      entry = DecodeEntry(folder.Slot(slot));  // the name keeps its letters' case
    } else {
      while (next < folder.SlotCount()) {
        const FatxSlotKind kind = KindOfSlot(folder.Slot(next)[0]);
        if (kind == FatxSlotKind::End || kind == FatxSlotKind::Deleted) break;
        ++next;
      }
      if (next == folder.SlotCount()) return Failed(Outcome::Failure(Status::FolderFull, folder.path));
      slot = next++;
      entry.name = file.name;
    }
    entry.attributes = file.isFolder ? kFatxFolder : static_cast<std::uint8_t>(file.info.attributes & ~kFatxFolder);
    entry.firstCluster = firstClusters[i];
    entry.sizeBytes = file.isFolder ? 0 : static_cast<std::uint32_t>(file.sizeBytes);
    entry.times = file.info.times;
    PlaceEntry(folder, slot, entry, write);
    write.Free(oldChains[i]);
  }
  if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].isFolder) KeepNewFolder(firstClusters[i]);
  }
  return Outcome::Success();
}

}  // namespace kallowen
