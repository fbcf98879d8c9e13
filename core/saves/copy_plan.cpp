// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/copy_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/fatx/path.h"
#include "core/fatx_time.h"

namespace kallowen {
namespace {

std::string Lowered(const std::string& text) { return FatxNameKey(text); }

Outcome CheckLimits(const CopyItem& item) {
  const std::string& path = item.volumePath;
  // An empty name ("//", a trailing '/') is no name FATX can hold either.
  if (path.size() < 2 || NormalizedFatxPath(path) != path) return Outcome::Failure(Status::BadName, item.where);
  for (const std::string_view name : FatxPathNames(path)) {
    if (!IsValidFatxName(name)) return Outcome::Failure(Status::BadName, item.where);
  }
  if (path.size() - 1 > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, item.where);
  if (!item.isFolder && item.sizeBytes > kFatxMaxFileBytes) return Outcome::Failure(Status::FileTooLarge, item.where);
  return Outcome::Success();
}

// Folders the items' files need and do not list themselves, placed before
// what they hold.
void AddMissingFolders(std::vector<CopyItem>& items, CopyOrder order) {
  std::set<std::string> folders;
  for (const CopyItem& item : items) {
    if (item.isFolder) folders.insert(Lowered(item.volumePath));
  }
  std::vector<CopyItem> missing;
  for (const CopyItem& item : items) {
    for (std::string folder = FatxParentOf(item.volumePath); folder != "/"; folder = FatxParentOf(folder)) {
      if (!folders.insert(Lowered(folder)).second) continue;
      CopyItem made;
      made.volumePath = folder;
      made.where = folder;
      made.isFolder = true;
      made.stamp = NowStamp();
      missing.push_back(std::move(made));
    }
  }
  items.insert(items.end(), std::make_move_iterator(missing.begin()), std::make_move_iterator(missing.end()));
  if (order == CopyOrder::FoldersFirst) {
    std::stable_sort(items.begin(), items.end(), [](const CopyItem& a, const CopyItem& b) {
      if (a.isFolder != b.isFolder) return a.isFolder;
      return a.isFolder && Lowered(a.volumePath) < Lowered(b.volumePath);
    });
    return;
  }
  const auto depth = [](const CopyItem& item) { return std::count(item.volumePath.begin(), item.volumePath.end(), '/'); };
  std::stable_sort(items.begin(), items.end(), [&](const CopyItem& a, const CopyItem& b) { return depth(a) < depth(b); });
}

// Each name once: a folder listed twice says nothing new, anything else clashes.
Outcome CheckEachOnce(const std::vector<CopyItem>& items) {
  std::map<std::string, const CopyItem*> seen;
  for (const CopyItem& item : items) {
    auto [at, fresh] = seen.emplace(Lowered(item.volumePath), &item);
    if (fresh) continue;
    if (at->second->isFolder && item.isFolder) continue;
    const CopyItem& named = item.isFolder ? *at->second : item;  // the file is what clashes
    return Outcome::Failure(item.isFolder || at->second->isFolder ? Status::NotAFolder : Status::AlreadyExists,
                            named.where);
  }
  return Outcome::Success();
}

// Clashes with the volume, and the clusters and folder entries the copy
// needs; VolumeFull names the item (or the growing folder) that does not fit.
Outcome CheckAgainstVolume(FatxVolume& volume, std::vector<CopyItem>& items, bool replace) {
  std::uint64_t clusters = 0;
  std::string firstBeyond;  // the item (or growing folder) the free clusters run out at
  std::map<std::string, std::size_t> added;  // new entries per folder
  for (CopyItem& item : items) {
    FatxEntry there;
    Outcome stat = volume.Stat(item.volumePath, there);
    if (stat.ok()) {
      if (item.isFolder && !there.IsFolder()) return Outcome::Failure(Status::NotAFolder, item.volumePath);
      if (!item.isFolder && there.IsFolder()) return Outcome::Failure(Status::IsAFolder, item.volumePath);
      if (!item.isFolder && !replace) return Outcome::Failure(Status::AlreadyExists, item.volumePath);
      item.exists = true;
    } else if (stat.status != Status::NotFound) {
      return stat;
    }
    if (item.isFolder && item.exists) continue;
    // A replaced file's clusters are freed only once its new ones are written.
    clusters += item.isFolder ? 1 : volume.ClustersFor(item.sizeBytes);
    if (clusters > volume.FreeClusters() && firstBeyond.empty()) firstBeyond = item.volumePath;
    if (!item.exists) ++added[FatxParentOf(item.volumePath)];
  }
  for (const auto& [folder, count] : added) {
    // Counted by the volume, as each batch's PutEntries will count it.
    std::uint32_t grow = 0;
    if (Outcome room = volume.GrowthFor(folder, count, grow); !room.ok()) return room;
    clusters += grow;
    if (clusters > volume.FreeClusters() && firstBeyond.empty()) firstBeyond = folder;
  }
  if (firstBeyond.empty()) return Outcome::Success();
  // The whole copy's need is counted before it is refused, so the refusal can say how much is missing.
  Outcome full = Outcome::Failure(Status::VolumeFull, firstBeyond);
  full.neededBytes = clusters * volume.Geometry().clusterBytes;
  full.freeBytes = volume.FreeBytes();
  return full;
}

}  // namespace

Outcome PlanCopy(FatxVolume& volume, std::vector<CopyItem>& items, bool replace, CopyOrder order) {
  for (const CopyItem& item : items) {
    if (Outcome limits = CheckLimits(item); !limits.ok()) return limits;
  }
  AddMissingFolders(items, order);
  if (Outcome once = CheckEachOnce(items); !once.ok()) return once;
  return CheckAgainstVolume(volume, items, replace);
}

}  // namespace kallowen
