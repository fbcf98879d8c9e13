// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/fatx_time.h"
#include "core/host_folder.h"
#include "core/outcome.h"

namespace kallowen {

class HostTreeFiles;

// A file or folder of a host tree that is to be copied onto a volume.
struct HostNode {
  std::string path;      // on the host, UTF-8
  std::string relative;  // '/'-separated below the tree's top; "" for the top itself
  bool isFolder = false;
  std::uint64_t sizeBytes = 0;
  FatxStamp modified;  // local time, as the console keeps its clock
  HostFileId id;       // which file or folder was listed (below a folder's top)
  // Opens the node's content later, through the folders the listing held.
  std::shared_ptr<HostTreeFiles> files;
};

// Lists `top` and, for a folder, everything below it, parents before their
// contents and each folder's entries sorted by name. `top` itself may be a
// symbolic link (followed, as cp follows one it is given); a link below it
// is never followed: refused as SymbolicLink. The tree is walked by folder
// descriptors from the top (HostFolder), never by paths again. A FIFO, socket
// or device is SpecialFile, and a file that says it is empty yet reads
// content and still says so (one the system makes up, as in /proc)
// LengthUnknown: it cannot be measured before it is copied; one that grew
// meanwhile is SourceChanged. Nothing is opened but folders and empty files.
// A tree deeper than a FATX path can reach is PathTooLong at the first node
// past it.
Outcome ListHostTree(const std::string& top, std::vector<HostNode>& nodes);

// Opens a listed node's content: its folders found again from the top one by
// one, each by name inside the one above it (never through a link, and only
// the very folder listed), the file by name inside the last. SymbolicLink
// where a link stands in the way now, SourceChanged where a folder or the
// file is another than was listed or the file's length differs.
Outcome OpenHostNode(const HostNode& node, std::unique_ptr<ByteSource>& content);

// Called with each file's node just before the file is opened (to copy or
// read it, and an empty one to probe it while listing); lets a test change
// the tree at that step, deterministically. None in the programs.
using HostOpenHook = void (*)(const HostNode& node);
void SetHostOpenHookForTesting(HostOpenHook hook);

// The folders of one listed tree, held open from its top down while it is copied.
class HostTreeFiles {
 public:
  HostTreeFiles(std::string top, std::shared_ptr<HostFolder> folder) : top_(std::move(top)), top_folder_(std::move(folder)) {}
  void Listed(const std::string& relative, HostFileId id) { ids_[relative] = id; }
  Outcome Open(const HostNode& node, std::unique_ptr<ByteSource>& content);
  // The listed folder at `relative` ("" the top), found again from the top.
  Outcome Folder(const std::string& relative, std::shared_ptr<HostFolder>& folder);

 private:
  std::string top_;
  std::shared_ptr<HostFolder> top_folder_;  // null for a tree that is one file
  std::map<std::string, HostFileId> ids_;    // each folder's, by its relative path
  std::string last_;                         // the folder opened last, kept for its next file
  std::shared_ptr<HostFolder> last_folder_;
};

}  // namespace kallowen
