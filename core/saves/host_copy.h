// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/fatx/volume.h"
#include "core/outcome.h"
#include "core/saves/copy_plan.h"
#include "core/saves/host_tree.h"

namespace kallowen {

// Copying a planned tree onto a volume: a host folder put onto it, a save
// archive imported. PlanCopy checks the whole copy first; CopyPlanned then
// writes it, the one place a copy reaches the volume.

// Opens a planned file's content when its turn comes; the volume reads it
// once, front to back.
using OpenCopyContent = std::function<Outcome(const CopyItem& item, std::unique_ptr<ByteSource>& content)>;

// Content bytes written so far out of the copy's total.
using CopyProgress = std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes)>;

// What a copy wrote.
struct CopyCounts {
  std::uint32_t files = 0;
  std::uint32_t replaced = 0;  // of the files, those that replaced one already there
  std::uint32_t folders = 0;   // folders made
  std::uint64_t bytes = 0;     // the files' content
  std::vector<const CopyItem*> written;  // the items written, of those CopyPlanned was given
};

// Writes what PlanCopy checked, one batch per folder (FatxVolume::PutEntries),
// a folder's batch before those that fill what it makes: the folders not there
// yet (the parents of the destination among them, as mkdir -p makes them) and
// the files, replacing those planned as there already. A failure here is a source that changed since it was
// looked at, or the medium's own; it leaves nothing of its batch but clusters
// no entry reaches, and `counts` says what the batches before it wrote.
// `stopBefore`, when given, is asked before each batch with the folder it
// fills; true stops the copy there (Status::Stopped), the batches before it whole.
using StopBefore = std::function<bool(const std::string& folder)>;
Outcome CopyPlanned(FatxVolume& volume, const std::vector<CopyItem>& items, const OpenCopyContent& open,
                    const CopyProgress& progress, CopyCounts& counts, const StopBefore& stopBefore = {});

// The attributes a file gets on the volume, by its name: `.xbx` files (a
// game's or save's metadata and pictures) hidden and system, as the console's
// dashboard shows them only so; every other file the archive attribute.
std::uint8_t FatxFileAttributesOf(std::string_view path);

// The items of a host tree (ListHostTree) placed at the volume path `at`:
// the tree's top becomes `at` itself. Each item's `source` indexes `nodes`,
// to which the tree's nodes are added.
void AddHostTreeItems(const std::vector<HostNode>& tree, std::string_view at, std::vector<CopyItem>& items,
                      std::vector<const HostNode*>& nodes);

// Opens a host file as a copy's content: a regular file only, a symbolic link
// only when `followLink` (the top of a tree a user named). SourceChanged when
// it is not `sizeBytes` long now, or grows shorter while it is read.
Outcome OpenHostFile(const std::string& path, bool followLink, std::uint64_t sizeBytes,
                     std::unique_ptr<ByteSource>& content);

// The content of host-tree items made by AddHostTreeItems.
OpenCopyContent HostTreeContent(const std::vector<const HostNode*>& nodes);

// Every folder of `path` that is not on the volume yet, made from the root
// down (mkdir -p). NotAFolder where a file stands on the way.
Outcome MakeFolders(FatxVolume& volume, std::string_view path, const FatxTimes& times);

}  // namespace kallowen
