// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/volume.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "core/fatx/cluster_run.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/directory.h"
#include "core/fatx/format.h"
#include "core/fatx/path.h"

namespace kallowen {
namespace {

constexpr std::size_t kReadRunBytes = 4u << 20;  // a file is read in runs of up to this much

}  // namespace

std::size_t FatxVolume::Folder::SlotCount() const { return bytes.size() / kFatxDirectoryEntryBytes; }

// The result is a view into `bytes`, valid only while that buffer stays in place. `slot` must be
// below SlotCount(), which is not checked here.
FatxEntrySpan FatxVolume::Folder::Slot(std::size_t slot) const {
  return FatxEntrySpan(bytes.data() + slot * kFatxDirectoryEntryBytes, kFatxDirectoryEntryBytes);
}

Outcome FatxVolume::Open(ByteMedium& medium, Mode mode, const FatxCheckOptions& check) {
  clusters_.Attach(medium);
  medium_ = &clusters_;
  checkOptions_ = check;
  mode_ = Mode::Read;
  folders_.clear();
  foundFolders_.clear();
  if (medium.SizeBytes() < kFatxHeaderBytes) return Outcome::Failure(Status::NotFatx, "/");
  // One reading for every command: the table is where the check finds the
  // root, so a 32 MB layout on a 64 MiB stick is listed and changed as the
  // 32 MB volume it is, not with a table that runs over its root. The header
  // and that table are read once, by the check.
  FatxTable table;
  clusters_.Record(true);  // the check's walk is the reading of folders every later step uses
  check_ = CheckFatx(clusters_, table, checkOptions_);
  clusters_.Record(false);
  if (!check_.outcome.ok()) return check_.outcome;
  if (!check_.signature) return Outcome::Failure(Status::NotFatx, "/");
  if (!check_.walked) return Outcome::Failure(Status::NotFatx, "/");
  geometry_ = FatxGeometryOf(medium.SizeBytes(), check_.tableBytes, check_.clusterBytes);
  const FatxHeader& header = check_.header;
  volumeId_ = header.volumeId;
  rootCluster_ = header.rootCluster;
  treeCluster_ = rootCluster_;
  if (geometry_.lastCluster == 0 || rootCluster_ == 0 || rootCluster_ > geometry_.lastCluster) {
    return Outcome::Failure(Status::NotFatx, "/");
  }
  if (mode == Mode::Change && !check_.OnlyLostClusters()) return RefusedAsDamaged();
  table_ = std::move(table);
  mode_ = mode;
  return Outcome::Success();
}

// The check reads through the clusters kept since the open: each was read
// from the medium and no write has touched it since (a write drops what it
// overlaps), so the verdict is the medium's; what this change wrote, the
// header and the table are not kept and are read from the medium again.
FatxCheckResult FatxVolume::CheckAfterChange() {
  clusters_.Record(true);
  FatxCheckResult result = CheckFatx(clusters_, checkOptions_);
  clusters_.Record(false);
  return result;
}

// Names the first damaged entry the check found; "/" for the volume as a whole.
Outcome FatxVolume::RefusedAsDamaged() const {
  const FatxFinding* damage = check_.FirstDamage();
  return Outcome::Failure(Status::DamagedNotChanged, damage && !damage->path.empty() ? damage->path : "/");
}

Outcome FatxVolume::ReadFolder(std::uint32_t first, const std::string& path, bool isRoot, Folder& folder) {
  if (const auto kept = folders_.find(first); kept != folders_.end()) {
    folder = kept->second;
    folder.path = path;  // as this caller spells it
    folder.isRoot = isRoot;
    return Outcome::Success();
  }
  folder.path = path;
  folder.isRoot = isRoot;
  if (Outcome outcome = table_.Follow(first, 0, path, folder.clusters); !outcome.ok()) return outcome;
  const std::size_t clusterBytes = ClusterSize();
  folder.bytes.resize(folder.clusters.size() * clusterBytes);
  for (std::size_t i = 0; i < folder.clusters.size(); ++i) {
    const std::span<std::uint8_t> into(folder.bytes.data() + i * clusterBytes, clusterBytes);
    if (Outcome outcome = clusters_.ReadKept(geometry_.ClusterOffset(folder.clusters[i]), into); !outcome.ok()) {
      return outcome;
    }
  }
  if (folders_.size() >= kKeptFolders) folders_.clear();
  folders_.emplace(first, folder);
  return Outcome::Success();
}

void FatxVolume::KeepFolder(const Folder& folder, std::size_t slot) {
  Folder& kept = folders_[folder.clusters.front()];
  if (slot == kNoSlot || kept.bytes.size() != folder.bytes.size()) {
    kept = folder;
    return;
  }
  const auto at = static_cast<std::ptrdiff_t>(slot * kFatxDirectoryEntryBytes);
  std::copy_n(folder.bytes.begin() + at, kFatxDirectoryEntryBytes, kept.bytes.begin() + at);
}

void FatxVolume::ForgetFolders(const std::vector<std::uint32_t>& freed) {
  for (const std::uint32_t cluster : freed) folders_.erase(cluster);
}

std::optional<std::size_t> FatxVolume::FindInFolder(const Folder& folder, std::string_view name, FatxEntry* entry) {
  for (std::size_t slot = 0; slot < folder.SlotCount(); ++slot) {
    const FatxSlotKind kind = KindOfSlot(folder.Slot(slot)[0]);
    // Slots behind the end mark are not looked at, whatever they hold, while unused ones before it
    // are merely stepped over.
    if (kind == FatxSlotKind::End) break;
    if (kind != FatxSlotKind::InUse) continue;
    FatxEntry found = DecodeEntry(folder.Slot(slot));
    if (SameFatxName(found.name, name)) {
      // `entry` may be null, and it is written only on a match, so a failed search leaves the
      // caller's entry as it was.
      if (entry) *entry = std::move(found);
      return slot;
    }
  }
  return std::nullopt;
}

// A lookup starts from the deepest folder above its last name that an
// earlier lookup found (foundFolders_), so the names of a batch in
// /UDATA/4d530004/SAVE are each one step from that folder's entries; the rest
// of the path is walked as before, each folder met noted.
Outcome FatxVolume::Locate(std::string_view path, Found& found) {
  found = Found{};
  found.slot = kNoSlot;
  found.entry.attributes = kFatxFolder;
  found.entry.firstCluster = treeCluster_;
  const std::vector<std::string_view> names = FatxPathNames(path);
  std::vector<std::string> keys;  // the folded path of each folder above the last name
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    keys.push_back((keys.empty() ? std::string{} : keys.back()) + "/" + FatxNameKey(names[i]));
  }
  std::size_t from = 0;
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (const auto known = foundFolders_.find({treeCluster_, keys[i]}); known != foundFolders_.end()) {
      from = i + 1;
      found.entry.firstCluster = known->second;
      break;
    }
  }
  std::string at = "/";
  for (std::size_t i = 0; i < from; ++i) at = JoinFatxPath(at, names[i]);
  for (std::size_t i = from; i < names.size(); ++i) {
    if (!found.entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, at);
    Folder folder;
    if (Outcome outcome = ReadFolder(found.entry.firstCluster, at, at == "/", folder); !outcome.ok()) return outcome;
    at = JoinFatxPath(at, names[i]);
    const std::optional<std::size_t> slot = FindInFolder(folder, names[i], &found.entry);
    if (!slot) return Outcome::Failure(Status::NotFound, at);
    found.parent = std::move(folder);
    found.slot = *slot;
    if (i < keys.size() && found.entry.IsFolder()) {
      if (foundFolders_.size() >= kKeptFolders) foundFolders_.clear();
      foundFolders_[{treeCluster_, keys[i]}] = found.entry.firstCluster;
    }
  }
  return Outcome::Success();
}

Outcome FatxVolume::EnterFolder(std::string_view path) {
  FatxEntry entry;
  if (Outcome outcome = Stat(path, entry); !outcome.ok()) return outcome;
  if (!entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, std::string(path));
  treeCluster_ = entry.firstCluster;
  return Outcome::Success();
}

Outcome FatxVolume::OpenFolder(std::string_view path, Folder& folder) {
  Found found;
  if (Outcome outcome = Locate(path, found); !outcome.ok()) return outcome;
  // The last name is taken as stored on the volume, which may differ in letter case from what the
  // caller typed.
  const std::string at = found.slot == kNoSlot ? "/" : JoinFatxPath(found.parent.path, found.entry.name);
  if (!found.entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, at);
  return ReadFolder(found.entry.firstCluster, at, found.slot == kNoSlot, folder);
}

Outcome FatxVolume::Stat(std::string_view path, FatxEntry& entry) {
  Found found;
  if (Outcome outcome = Locate(path, found); !outcome.ok()) return outcome;
  entry = std::move(found.entry);
  return Outcome::Success();
}

Outcome FatxVolume::List(std::string_view path, std::vector<FatxEntry>& entries) {
  entries.clear();
  Folder folder;
  if (Outcome outcome = OpenFolder(path, folder); !outcome.ok()) return outcome;
  for (std::size_t slot = 0; slot < folder.SlotCount(); ++slot) {
    const FatxSlotKind kind = KindOfSlot(folder.Slot(slot)[0]);
    if (kind == FatxSlotKind::End) break;
    if (kind == FatxSlotKind::InUse) entries.push_back(DecodeEntry(folder.Slot(slot)));
  }
  return Outcome::Success();
}

Outcome FatxVolume::ReadFile(std::string_view path, ByteSink& sink) {
  Found found;
  if (Outcome outcome = Locate(path, found); !outcome.ok()) return outcome;
  const std::string at = found.slot == kNoSlot ? "/" : JoinFatxPath(found.parent.path, found.entry.name);
  if (found.entry.IsFolder()) return Outcome::Failure(Status::IsAFolder, at);
  // A chain the check found damaged would give other bytes as the file's.
  if (check_.ChainDamaged(at)) return Outcome::Failure(Status::VolumeDamaged, at);
  const std::uint64_t size = found.entry.sizeBytes;
  if (size == 0) return Outcome::Success();
  std::vector<std::uint32_t> chain;
  if (Outcome outcome = table_.Follow(found.entry.firstCluster, ClustersFor(size), at, chain); !outcome.ok()) {
    return outcome;
  }

  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kReadRunBytes, size)));
  std::uint64_t done = 0;
  std::size_t next = 0;
  while (done < size) {
    // A run of consecutive clusters, read in one go.
    const std::size_t count = ConsecutiveClusters(chain, next, buffer.size() / ClusterSize());
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(count * ClusterSize(), size - done));
    const std::span<std::uint8_t> piece(buffer.data(), bytes);
    if (Outcome outcome = medium_->ReadAt(geometry_.ClusterOffset(chain[next]), piece); !outcome.ok()) return outcome;
    if (Outcome outcome = sink.WriteAt(done, piece); !outcome.ok()) return outcome;
    done += bytes;
    next += count;
  }
  return Outcome::Success();
}

// The directory walk the check makes, with the volume's chains: a chain or a
// folder met twice ends the walk as damage.
Outcome FatxVolume::Walk(std::string_view path, const FatxVisitor& visit) {
  Folder start;
  if (Outcome outcome = OpenFolder(path, start); !outcome.ok()) return outcome;
  std::set<std::uint32_t> seen{start.clusters.front()};  // a folder reached twice would walk forever
  std::vector<std::string> paths{start.path};            // per folder number
  FatxDirectoryWalk walk(*medium_, geometry_);
  // The number given to Queue is the folder's index in `paths`, by which the callback finds a
  // slot's folder path; the start is number 0. Its clusters are moved away here, so `seen` had to
  // take the first one before.
  walk.Queue(0, std::move(start.clusters));
  // The callback can only answer whether to go on, so its own error is kept here, apart from what
  // Run returns.
  Outcome failure = Outcome::Success();
  const Outcome read = walk.Run([&](const FatxSlot& slot) {
    if (slot.kind != FatxSlotKind::InUse) return true;
    const FatxEntry entry = DecodeEntry(slot.bytes);
    const std::string at = JoinFatxPath(paths[slot.folder], entry.name);
    // The visitor sees a folder before its chain is checked, so a damaged folder is still reported
    // once before the walk fails.
    if (!visit(at, entry)) return false;
    if (!entry.IsFolder()) return true;
    std::vector<std::uint32_t> chain;
    if (!seen.insert(entry.firstCluster).second) {
      failure = Outcome::Failure(Status::VolumeDamaged, at);
    } else {
      failure = table_.Follow(entry.firstCluster, 0, at, chain);
    }
    if (!failure.ok()) return false;
    // The size before the push_back is the index the new path gets, so these two lines must keep
    // their order.
    walk.Queue(static_cast<std::uint32_t>(paths.size()), std::move(chain));
    paths.push_back(at);
    return true;
  });
  // An error from the callback comes first; when the visitor itself stopped the walk, `failure` is
  // still success and Run's result is returned.
  return failure.ok() ? read : failure;
}

}  // namespace kallowen
