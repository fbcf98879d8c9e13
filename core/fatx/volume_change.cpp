// SPDX-License-Identifier: GPL-3.0-or-later
// Changes to a FATX volume, each staged on one FatxOrderedWrite, which puts
// them onto the medium in the order that keeps every entry pointing at
// written, chained clusters whenever the medium stops taking writes.
#include <algorithm>

#include "core/fatx/cluster_run.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"
#include "core/fatx/volume.h"

namespace kallowen {
namespace {

constexpr std::size_t kWriteRunBytes = 4u << 20;  // a file's data goes out in runs of up to this much

}  // namespace

// A volume opened for a repair takes other changes only where one opened for
// a change would: when the check found at most lost clusters.
Outcome FatxVolume::Changeable(const std::string& path, Mode needed) const {
  if (medium_ == nullptr || mode_ == Mode::Read) return Outcome::Failure(Status::ReadOnlyVolume, path);
  if (needed == Mode::Change && mode_ == Mode::Repair && !check_.OnlyLostClusters()) return RefusedAsDamaged();
  return Outcome::Success();
}

// Every cluster of the entry's chain, to its end: an empty file may own one
// (other FATX writers leave that), and a chain longer than its file's size
// holds its surplus too, so a removal frees all of it.
Outcome FatxVolume::ChainOf(const FatxEntry& entry, const std::string& path, std::vector<std::uint32_t>& chain) const {
  chain.clear();
  if (entry.firstCluster == 0 && !entry.IsFolder()) return Outcome::Success();
  if (Outcome outcome = table_.Follow(entry.firstCluster, 0, path, chain); !outcome.ok()) return outcome;
  const std::uint64_t needs = ClustersFor(entry.sizeBytes);
  if (!entry.IsFolder() && chain.size() < needs) return Outcome::Failure(Status::VolumeDamaged, path);
  return Outcome::Success();
}

// After a failed change the table and the folders in memory may differ from
// the medium's: read them again, so the next change starts from what is there.
Outcome FatxVolume::Failed(Outcome outcome) {
  folders_.clear();
  foundFolders_.clear();
  if (!table_.Read(*medium_, geometry_).ok()) mode_ = Mode::Read;
  return outcome;
}

// The folder a new entry at `path` goes into, and the entry already there, if any.
Outcome FatxVolume::LocateNew(std::string_view path, Found& found, bool mayExist) {
  const std::string full = NormalizedFatxPath(path);
  if (Outcome outcome = Changeable(full); !outcome.ok()) return outcome;
  if (full == "/") return Outcome::Failure(Status::AlreadyExists, full);
  const std::string name = full.substr(full.rfind('/') + 1);
  if (Outcome limits = CheckNewFatxEntry(FatxParentOf(full), name, 0); !limits.ok()) return limits;
  found = Found{};
  if (Outcome outcome = OpenFolder(FatxParentOf(full), found.parent); !outcome.ok()) return outcome;
  const std::optional<std::size_t> slot = FindInFolder(found.parent, name, &found.entry);
  found.slot = slot ? *slot : kNoSlot;
  if (slot && (!mayExist || found.entry.IsFolder())) {
    return Outcome::Failure(found.entry.IsFolder() && mayExist ? Status::IsAFolder : Status::AlreadyExists, full);
  }
  if (!slot) {
    found.entry = FatxEntry{};
    found.entry.name = name;
  }
  return Outcome::Success();
}

// Puts `bytes` at `slot` and stages the 4096-byte piece of the folder that holds it.
void FatxVolume::WriteSlot(Folder& folder, std::size_t slot, const FatxEntryBytes& bytes,
                           FatxOrderedWrite& write) {
  // A folder's entry rewritten may name another folder, or none, from now on.
  const FatxEntrySpan old = folder.Slot(slot);
  if (KindOfSlot(old[0]) == FatxSlotKind::InUse && DecodeEntry(old).IsFolder()) foundFolders_.clear();
  std::copy(bytes.begin(), bytes.end(), folder.bytes.begin() + static_cast<std::ptrdiff_t>(slot * kFatxDirectoryEntryBytes));
  KeepFolder(folder, slot);
  const std::size_t offset = slot * kFatxDirectoryEntryBytes / kFatxSectorBytes * kFatxSectorBytes;
  const std::uint32_t cluster = folder.clusters[offset / ClusterSize()];
  const std::uint64_t at = geometry_.ClusterOffset(cluster) + offset % ClusterSize();
  write.Directory(at, std::span(folder.bytes).subspan(offset, kFatxSectorBytes));
}

std::size_t FatxVolume::FreeSlot(const Folder& folder) const {
  for (std::size_t slot = 0; slot < folder.SlotCount(); ++slot) {
    const FatxSlotKind kind = KindOfSlot(folder.Slot(slot)[0]);
    if (kind == FatxSlotKind::End || kind == FatxSlotKind::Deleted) return slot;
  }
  return kNoSlot;
}

bool FatxVolume::CanGrow(const Folder& folder) const {
  return !folder.isRoot || (folder.clusters.size() + 1) * EntriesPerCluster() <= kFatxMaxRootEntries;
}

// A new cluster of zeros (no entries) chained onto the folder: initialised,
// then marked the end of a chain, then linked, so the folder never runs into
// an unwritten or free cluster.
Outcome FatxVolume::Grow(Folder& folder, FatxOrderedWrite& write) {
  std::vector<std::uint32_t> taken;
  if (!table_.Take(1, taken)) return Outcome::Failure(Status::VolumeFull, folder.path);
  const std::vector<std::uint8_t> zeros(ClusterSize(), 0);
  if (Outcome outcome = write.Data(taken[0], zeros); !outcome.ok()) return outcome;
  write.NewChain(taken);
  write.Relink(folder.clusters.back(), taken[0]);
  folder.clusters.push_back(taken[0]);
  folder.bytes.insert(folder.bytes.end(), zeros.begin(), zeros.end());
  KeepFolder(folder, kNoSlot);
  return Outcome::Success();
}

// Stages `entry` at `slot`. A slot that was the end of the listing hands the
// end on to the next slot first, so no older bytes after it come into view.
void FatxVolume::PlaceEntry(Folder& folder, std::size_t slot, const FatxEntry& entry, FatxOrderedWrite& write) {
  const bool wasEnd = KindOfSlot(folder.Slot(slot)[0]) == FatxSlotKind::End;
  if (wasEnd && slot + 1 < folder.SlotCount() && KindOfSlot(folder.Slot(slot + 1)[0]) != FatxSlotKind::End) {
    WriteSlot(folder, slot + 1, FatxEntryBytes{}, write);
    write.SeparateDirectoryWrites();
  }
  WriteSlot(folder, slot, EncodeEntry(entry), write);
}

Outcome FatxVolume::WriteContent(ByteSource& content, std::uint64_t size, std::vector<std::uint32_t>& chain,
                                 FatxOrderedWrite& write) {
  const std::uint32_t clusters = ClustersFor(size);
  if (!table_.Take(clusters, chain)) return Outcome::Failure(Status::VolumeFull, "/");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
      std::min<std::uint64_t>(kWriteRunBytes, std::uint64_t{clusters} * ClusterSize())));
  const std::size_t most = buffer.size() / ClusterSize();
  std::uint64_t done = 0;
  for (std::size_t next = 0; next < chain.size();) {
    const std::size_t count = ConsecutiveClusters(chain, next, most);
    const std::size_t runBytes = count * ClusterSize();
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(runBytes, size - done));
    if (Outcome outcome = content.ReadAt(done, std::span(buffer).first(bytes)); !outcome.ok()) return outcome;
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(bytes), buffer.begin() + static_cast<std::ptrdiff_t>(runBytes), 0);
    if (Outcome outcome = write.Data(chain[next], std::span(buffer).first(runBytes)); !outcome.ok()) return outcome;
    done += bytes;
    next += count;
  }
  write.NewChain(chain);
  return Outcome::Success();
}

Outcome FatxVolume::MakeFolder(std::string_view path, const FatxTimes& times) {
  Found found;
  if (Outcome outcome = LocateNew(path, found, false); !outcome.ok()) return outcome;
  const std::string full = NormalizedFatxPath(path);
  std::size_t slot = FreeSlot(found.parent);
  const bool grow = slot == kNoSlot;
  if (grow && !CanGrow(found.parent)) return Outcome::Failure(Status::FolderFull, found.parent.path);
  if (table_.FreeClusters() < (grow ? 2u : 1u)) return Outcome::Failure(Status::VolumeFull, full);

  FatxOrderedWrite write = NewWrite();
  std::vector<std::uint32_t> taken;
  table_.Take(1, taken);
  if (Outcome outcome = write.Data(taken[0], std::vector<std::uint8_t>(ClusterSize(), 0)); !outcome.ok()) {
    return Failed(outcome);
  }
  write.NewChain(taken);
  if (grow) {
    if (Outcome outcome = Grow(found.parent, write); !outcome.ok()) return Failed(outcome);
    slot = FreeSlot(found.parent);
  }
  FatxEntry& entry = found.entry;
  entry.attributes = kFatxFolder;
  entry.firstCluster = taken[0];
  entry.sizeBytes = 0;
  entry.times = times;
  PlaceEntry(found.parent, slot, entry, write);
  if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
  KeepNewFolder(taken[0]);
  return Outcome::Success();
}

void FatxVolume::KeepNewFolder(std::uint32_t cluster) {
  Folder made;
  made.clusters = {cluster};
  made.bytes.assign(ClusterSize(), 0);
  KeepFolder(made, kNoSlot);
}

Outcome FatxVolume::PutFile(std::string_view path, ByteSource& content, const FatxFileInfo& info, bool replace) {
  Found found;
  if (Outcome outcome = LocateNew(path, found, replace); !outcome.ok()) return outcome;
  const std::string full = NormalizedFatxPath(path);
  const std::uint64_t size = content.SizeBytes();
  const std::string name = full.substr(full.rfind('/') + 1);
  if (Outcome limits = CheckNewFatxEntry(FatxParentOf(full), name, size); !limits.ok()) return limits;

  const bool replacing = found.slot != kNoSlot;
  std::vector<std::uint32_t> oldChain;
  if (replacing) {
    if (Outcome outcome = ChainOf(found.entry, full, oldChain); !outcome.ok()) return outcome;
  }
  std::size_t slot = replacing ? found.slot : FreeSlot(found.parent);
  const bool grow = slot == kNoSlot;
  if (grow && !CanGrow(found.parent)) return Outcome::Failure(Status::FolderFull, found.parent.path);
  const std::uint32_t clusters = ClustersFor(size);
  if (std::uint64_t{clusters} + (grow ? 1 : 0) > table_.FreeClusters()) {
    return Outcome::Failure(Status::VolumeFull, full);
  }

  // The data, into clusters the table still calls free.
  FatxOrderedWrite write = NewWrite();
  std::vector<std::uint32_t> chain;
  if (Outcome outcome = WriteContent(content, size, chain, write); !outcome.ok()) return Failed(outcome);
  if (grow) {
    if (Outcome outcome = Grow(found.parent, write); !outcome.ok()) return Failed(outcome);
    slot = FreeSlot(found.parent);
  }

  // The entry: one write turns the old file, if any, into the new.
  FatxEntry& entry = found.entry;
  entry.attributes = static_cast<std::uint8_t>(info.attributes & ~kFatxFolder);
  entry.firstCluster = chain.empty() ? 0 : chain.front();
  entry.sizeBytes = static_cast<std::uint32_t>(size);
  entry.times = info.times;
  PlaceEntry(found.parent, slot, entry, write);
  write.Free(oldChain);
  if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
  return Outcome::Success();
}

Outcome FatxVolume::Remove(std::string_view path, bool recursive) {
  const std::string full = NormalizedFatxPath(path);
  if (Outcome outcome = Changeable(full); !outcome.ok()) return outcome;
  Found found;
  if (Outcome outcome = Locate(full, found); !outcome.ok()) return outcome;
  if (found.slot == kNoSlot) return Outcome::Failure(Status::BadName, full);  // the root stays

  // Every cluster the entry reaches, read before anything changes.
  std::vector<std::uint32_t> clusters;
  if (Outcome outcome = ChainOf(found.entry, full, clusters); !outcome.ok()) return outcome;
  if (found.entry.IsFolder()) {
    std::vector<std::uint32_t> chain;
    bool empty = true;
    Outcome failure = Outcome::Success();
    const Outcome walked = Walk(full, [&](const std::string& at, const FatxEntry& inner) {
      empty = false;
      if (!recursive) return false;
      if (Outcome outcome = ChainOf(inner, at, chain); !outcome.ok()) {
        failure = outcome;
        return false;
      }
      clusters.insert(clusters.end(), chain.begin(), chain.end());
      return true;
    });
    if (!walked.ok()) return walked;
    if (!failure.ok()) return failure;
    if (!empty && !recursive) return Outcome::Failure(Status::FolderNotEmpty, full);
  }
  // A cluster reached twice (a cross-linked volume) is freed once.
  std::sort(clusters.begin(), clusters.end());
  clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());

  FatxOrderedWrite write = NewWrite();
  WriteSlot(found.parent, found.slot, DeletedSlot(found.parent.Slot(found.slot)), write);
  write.Free(clusters);
  ForgetFolders(clusters);  // a folder removed, and those in it
  if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
  return Outcome::Success();
}

// Writes the entry `found` holds over its slot.
Outcome FatxVolume::RewriteEntry(Found& found) {
  FatxOrderedWrite write = NewWrite();
  WriteSlot(found.parent, found.slot, EncodeEntry(found.entry), write);
  if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
  return Outcome::Success();
}

Outcome FatxVolume::SetTimes(std::string_view path, const FatxTimes& times) {
  const std::string full = NormalizedFatxPath(path);
  if (Outcome outcome = Changeable(full); !outcome.ok()) return outcome;
  Found found;
  if (Outcome outcome = Locate(full, found); !outcome.ok()) return outcome;
  if (found.slot == kNoSlot) return Outcome::Failure(Status::BadName, full);  // the root has no entry
  found.entry.times = times;
  return RewriteEntry(found);
}

Outcome FatxVolume::SetAttributes(std::string_view path, std::uint8_t attributes) {
  const std::string full = NormalizedFatxPath(path);
  if (Outcome outcome = Changeable(full); !outcome.ok()) return outcome;
  Found found;
  if (Outcome outcome = Locate(full, found); !outcome.ok()) return outcome;
  if (found.slot == kNoSlot) return Outcome::Failure(Status::BadName, full);
  found.entry.attributes = static_cast<std::uint8_t>((attributes & ~kFatxFolder) | (found.entry.attributes & kFatxFolder));
  return RewriteEntry(found);
}

}  // namespace kallowen
