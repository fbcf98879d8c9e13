// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/outcome.h"

namespace kallowen {

// One thing a copy puts onto a volume: a folder to make (or one there
// already) or a file to write.
struct CopyItem {
  std::string volumePath;  // "/4d530004/save/file"
  std::string where;       // what outcomes name: the archive's entry, or the path on the volume
  bool isFolder = false;
  std::uint64_t sizeBytes = 0;
  FatxStamp stamp;
  std::uint8_t attributes = kFatxArchive;  // a file's, as it goes onto the volume
  std::size_t source = 0;  // the caller's own index, for where the content comes from
  bool exists = false;     // planned: a file to replace, or a folder already there
};

// Checks a whole copy against FATX and the volume before anything is
// written, so a refusal changes nothing: names FATX can hold (BadName), paths
// of at most 240 bytes (PathTooLong), files below 4 GiB (FileTooLarge), a
// name given twice or as both a file and a folder (AlreadyExists,
// NotAFolder), a file where a folder goes or the reverse on the volume
// (NotAFolder, IsAFolder), files already there unless `replace`
// (AlreadyExists), the root's 4096 entries (FolderFull) and the clusters for
// files, new folders and folders that must grow (VolumeFull).
//
// Folders the items need and do not list are added (their parents must be on
// the volume or among the items); then the items are ordered for writing,
// parents before children, as `order` says. `exists` is set on what is there
// already.
enum class CopyOrder {
  FoldersFirst,  // every folder (by name), then the files in the given order: an archive's entries come in any order
  ByDepth,       // shallower before deeper, otherwise as given: a tree listed folder by folder keeps its names' order
};
Outcome PlanCopy(FatxVolume& volume, std::vector<CopyItem>& items, bool replace, CopyOrder order);

}  // namespace kallowen
