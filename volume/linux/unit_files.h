// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/fatx/volume.h"

namespace kallowen {

// A mounted unit's files as a file system's calls ask for them, each through
// the volume engine and its crash-safe order. Every call returns 0 (or a byte
// count) for success and a negative errno for a failure, as FUSE wants them.
//
// A file opened for writing gathers its bytes in a temporary file of its own
// (unnamed, in `tempFolder`) and is put onto the volume as a whole new file
// when it is flushed (closed) or synced: new clusters, then the table, then
// the entry swapped, so a cut leaves the old file or the new one. A file still
// open when the mount ends keeps what it held at its last flush.
class UnitFiles {
 public:
  UnitFiles(FatxVolume& volume, bool readOnly, std::string tempFolder);
  ~UnitFiles();
  UnitFiles(const UnitFiles&) = delete;
  UnitFiles& operator=(const UnitFiles&) = delete;

  // `handle` is an open file's (0: none) whose gathered size stands for the volume's.
  int GetAttr(const std::string& path, struct stat& st, std::uint64_t handle);
  int ListFolder(const std::string& path, std::vector<std::string>& names);
  int StatFs(struct statvfs& st);

  int MakeFolder(const std::string& path, mode_t mode);
  int RemoveFile(const std::string& path);
  int RemoveFolder(const std::string& path);
  int Rename(const std::string& from, const std::string& to, unsigned int flags);
  int SetTimes(const std::string& path, const struct timespec times[2]);
  int SetMode(const std::string& path, mode_t mode);
  int Truncate(const std::string& path, std::uint64_t size, std::uint64_t handle);

  int Create(const std::string& path, mode_t mode, std::uint64_t& handle);
  int Open(const std::string& path, int flags, std::uint64_t& handle);
  int Read(std::uint64_t handle, std::uint64_t offset, std::span<std::uint8_t> into);
  int Write(std::uint64_t handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  int Flush(std::uint64_t handle);  // puts the file if it changed since it was last put
  int Release(std::uint64_t handle);

 private:
  struct OpenFile {
    std::string path;
    bool writable = false;
    bool removed = false;      // unlinked or replaced by a rename: never put again
    bool changed = false;      // gathered bytes differ from the volume's
    int gathered = -1;         // the temporary file, once there is something to gather
    std::uint64_t sizeBytes = 0;
    std::optional<FatxTimes> times;  // set while open: put with the file
  };

  OpenFile* Find(std::uint64_t handle);
  OpenFile* ChangedFileAt(const std::string& path);
  int Gather(OpenFile& file, bool empty);
  int Put(OpenFile& file);
  int Room(std::uint64_t newBytes) const;  // -EFBIG, -ENOSPC or 0 for a file of that size put anew
  std::uint64_t Register(OpenFile file);

  FatxVolume& volume_;
  bool readOnly_;
  std::string tempFolder_;
  uid_t owner_;
  gid_t group_;
  std::time_t mountedAt_;
  std::uint64_t nextHandle_ = 1;
  std::map<std::uint64_t, std::unique_ptr<OpenFile>> files_;
};

// The errno a file system call returns for the engine's outcome.
int ErrnoFor(const Outcome& outcome);

}  // namespace kallowen
