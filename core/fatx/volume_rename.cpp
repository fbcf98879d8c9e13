// SPDX-License-Identifier: GPL-3.0-or-later
// Moving an entry. Two directory slots on different 4096-byte pieces of a
// folder, or in different folders, cannot change in one write, and an entry
// written twice (two entries on one chain) is a cross-link that the repair
// must leave alone. So only what one write can do is done in place; anything
// else is a copy under the new path first and a removal of the old one after.
#include <algorithm>
#include <optional>

#include "core/fatx/cluster_run.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"
#include "core/fatx/volume.h"

namespace kallowen {
namespace {

// Is `path` inside the folder `folder` (names compared as FATX does)?
bool Inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path[folder.size()] == '/' &&
         SameFatxName(std::string_view(path).substr(0, folder.size()), folder);
}

// A file's bytes where its chain holds them on the medium.
class ChainSource final : public ByteSource {
 public:
  ChainSource(ByteSource& medium, const FatxGeometry& geometry, std::vector<std::uint32_t> chain,
              std::uint64_t sizeBytes)
      : medium_(medium), geometry_(geometry), chain_(std::move(chain)), sizeBytes_(sizeBytes) {}

  std::uint64_t SizeBytes() const override { return sizeBytes_; }

  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const std::uint64_t clusterBytes = geometry_.clusterBytes;
    std::uint64_t done = 0;
    while (done < into.size()) {
      const auto index = static_cast<std::size_t>((offset + done) / clusterBytes);
      const std::size_t count = ConsecutiveClusters(chain_, index, chain_.size());
      const std::uint64_t within = (offset + done) % clusterBytes;
      const std::uint64_t bytes = std::min<std::uint64_t>(count * clusterBytes - within, into.size() - done);
      const auto piece = into.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(bytes));
      if (Outcome outcome = medium_.ReadAt(geometry_.ClusterOffset(chain_[index]) + within, piece); !outcome.ok()) {
        return outcome;
      }
      done += bytes;
    }
    return Outcome::Success();
  }

 private:
  ByteSource& medium_;
  FatxGeometry geometry_;
  std::vector<std::uint32_t> chain_;
  std::uint64_t sizeBytes_;
};

}  // namespace

Outcome FatxVolume::Rename(std::string_view from, std::string_view to) {
  const std::string source = NormalizedFatxPath(from);
  const std::string target = NormalizedFatxPath(to);
  if (Outcome outcome = Changeable(target); !outcome.ok()) return outcome;
  Found moving;
  if (Outcome outcome = Locate(source, moving); !outcome.ok()) return outcome;
  if (moving.slot == kNoSlot) return Outcome::Failure(Status::BadName, source);  // the root stays
  if (target == "/") return Outcome::Failure(Status::AlreadyExists, target);
  if (moving.entry.IsFolder() && Inside(target, source)) return Outcome::Failure(Status::BadName, target);
  const std::string name = target.substr(target.rfind('/') + 1);
  if (Outcome limits = CheckNewFatxEntry(FatxParentOf(target), name, 0); !limits.ok()) return limits;
  Folder into;
  if (Outcome outcome = OpenFolder(FatxParentOf(target), into); !outcome.ok()) return outcome;
  const bool sameFolder = into.clusters.front() == moving.parent.clusters.front();
  FatxEntry existing;
  const std::optional<std::size_t> there = FindInFolder(into, name, &existing);

  FatxEntry renamed = moving.entry;
  renamed.name = name;
  if (there && !(sameFolder && *there == moving.slot)) {
    if (existing.IsFolder() != moving.entry.IsFolder()) {
      return Outcome::Failure(existing.IsFolder() ? Status::IsAFolder : Status::NotAFolder, target);
    }
    if (existing.IsFolder()) {
      // An empty folder gives way; a cut after its removal leaves the source as it was.
      if (Outcome outcome = Remove(target, false); !outcome.ok()) return outcome;
      return Rename(source, target);
    }
    const std::size_t piece = kFatxSectorBytes / kFatxDirectoryEntryBytes;
    if (sameFolder && *there / piece == moving.slot / piece) {
      // One write: the entry under its new name in the replaced file's slot, its old slot deleted.
      std::vector<std::uint32_t> replaced;
      if (existing.sizeBytes > 0) {
        if (Outcome outcome = table_.Follow(existing.firstCluster, ClustersFor(existing.sizeBytes), target, replaced);
            !outcome.ok()) {
          return outcome;
        }
      }
      FatxOrderedWrite write = NewWrite();
      WriteSlot(moving.parent, moving.slot, DeletedSlot(moving.parent.Slot(moving.slot)), write);
      WriteSlot(moving.parent, *there, EncodeEntry(renamed), write);  // the same piece: one write
      write.Free(replaced);
      if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
      return Outcome::Success();
    }
  } else if (sameFolder) {
    // The name rewritten in place (a change of letter case included).
    moving.entry = renamed;
    return RewriteEntry(moving);
  }

  if (!moving.entry.IsFolder()) {
    // A copy under the new path, then the old one removed: a cut leaves one or both.
    std::vector<std::uint32_t> chain;
    if (moving.entry.sizeBytes > 0) {
      if (Outcome outcome = table_.Follow(moving.entry.firstCluster, ClustersFor(moving.entry.sizeBytes), source, chain);
          !outcome.ok()) {
        return outcome;
      }
    }
    ChainSource content(*medium_, geometry_, std::move(chain), moving.entry.sizeBytes);
    const FatxFileInfo info{moving.entry.attributes, moving.entry.times};
    if (Outcome outcome = PutFile(target, content, info, there.has_value()); !outcome.ok()) return outcome;
    return Remove(source, false);
  }

  // A folder: made anew, its entries moved one by one, then the empty one removed.
  if (Outcome outcome = MakeFolder(target, moving.entry.times); !outcome.ok()) return outcome;
  if (moving.entry.attributes != kFatxFolder) {
    if (Outcome outcome = SetAttributes(target, moving.entry.attributes); !outcome.ok()) return outcome;
  }
  std::vector<FatxEntry> entries;
  if (Outcome outcome = List(source, entries); !outcome.ok()) return outcome;
  for (const FatxEntry& entry : entries) {
    if (Outcome outcome = Rename(JoinFatxPath(source, entry.name), JoinFatxPath(target, entry.name)); !outcome.ok()) return outcome;
  }
  return Remove(source, false);
}

}  // namespace kallowen
