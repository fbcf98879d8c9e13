// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A host folder held open while a tree below it is read, so that what is
// opened inside it is found through the folder itself and not by its path
// again: a folder swapped for a link (or another folder) between the listing
// and the copy cannot bring another tree's files in. POSIX: a descriptor, and
// each name opened relative to it (openat with O_NOFOLLOW), as coreutils and
// rsync walk trees. Windows: a handle that does not follow reparse points and
// shares no delete, so neither it nor any folder on the way (each held by its
// child) can be renamed or replaced while it is open.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fatx_time.h"
#include "core/host_path.h"
#include "core/outcome.h"
#include "core/stdio_file.h"

namespace kallowen {

// Which file or folder a host file system holds: device and inode (POSIX),
// volume serial and file index (Windows).
struct HostFileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const HostFileId&) const = default;
};

// One name in a folder, links not followed.
struct HostEntry {
  std::string name;  // UTF-8
  HostFolderEntry::Kind kind = HostFolderEntry::Kind::Other;
  std::uint64_t sizeBytes = 0;  // a regular file's length
  FatxStamp modified;           // local time
  HostFileId id;  // for a file, none ({}) where the listing does not tell it (Windows)
};

class HostFolder : public std::enable_shared_from_this<HostFolder> {
 public:
  HostFolder() = default;
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  ~HostFolder();

  // Opens the top of a tree; a link there is followed, as cp follows one it
  // is given. NotAByteStream (ENOTDIR) where it is no folder.
  static Outcome OpenTop(const std::string& path, std::shared_ptr<HostFolder>& folder);

  // Opens the folder `name` inside this one, never through a link:
  // SymbolicLink where `name` is one now, SourceChanged where it is no folder.
  Outcome OpenFolder(const std::string& name, std::shared_ptr<HostFolder>& child);

  // The names in this folder ("." and ".." left out), each as it is itself.
  Outcome List(std::vector<HostEntry>& entries) const;

  // Opens the regular file `name` inside this folder to read, never through
  // a link (SymbolicLink) nor waiting on a FIFO (SpecialFile); `facts`
  // tell the open file's length and identity.
  Outcome OpenFile(const std::string& name, StdioFile& file, HostEntry& facts) const;

  HostFileId Id() const { return id_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;  // as typed below the top, for messages
  HostFileId id_;
#ifdef _WIN32
  void* handle_ = nullptr;
  std::shared_ptr<HostFolder> parent_;  // held open, so the way down cannot change
#else
  int descriptor_ = -1;
#endif
};

}  // namespace kallowen
