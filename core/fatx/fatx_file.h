// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatx/dir_entry.h"
#include "core/outcome.h"

namespace kallowen {

class FatxVolume;

// An open file of a volume: its entry and its cluster chain, read once when it
// is opened, so a read at any offset goes straight to the clusters that hold it
// instead of finding the file from the root and following its chain again.
// The handle describes the file as it was when opened: a change of the volume
// that moves or frees the file's clusters (a rename into another folder, a
// removal, a put over it) leaves it stale, and its holder opens it again.
class FatxFile {
 public:
  FatxFile() = default;

  // NotFound, IsAFolder, or VolumeDamaged where the chain is shorter than the size says.
  Outcome Open(FatxVolume& volume, std::string_view path);
  bool IsOpen() const { return volume_ != nullptr; }
  void Close();

  const FatxEntry& Entry() const { return entry_; }
  const std::string& Path() const { return path_; }

  // Up to into.size() bytes from `offset`; `got` says how many (fewer at the end, 0 past it).
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::uint64_t& got);

 private:
  FatxVolume* volume_ = nullptr;
  std::string path_;
  FatxEntry entry_;
  std::vector<std::uint32_t> chain_;
};

struct FatxFileInfo;

// A file's new content written front to back straight into free clusters as
// it arrives, beside the file's old content, then put in its place by Commit
// in PutFile's order: the data flushed, then the chain, then the entry, then
// the old chain freed. So a cut before the entry leaves the old file and at
// most clusters nothing reaches.
//
// The clusters taken are set in the table in memory at once, so no other
// change hands them out; a change that fails reads the table again from the
// medium, which forgets them: Keep() sets them again, and its holder calls it
// before anything else uses the volume. Dropped without Commit, the clusters
// are free again.
class FatxStreamedFile {
 public:
  explicit FatxStreamedFile(FatxVolume& volume) : volume_(&volume) {}
  FatxStreamedFile(const FatxStreamedFile&) = delete;
  FatxStreamedFile& operator=(const FatxStreamedFile&) = delete;
  ~FatxStreamedFile() { Abandon(); }

  std::uint64_t SizeBytes() const { return sizeBytes_; }
  std::uint32_t ClustersTaken() const { return static_cast<std::uint32_t>(chain_.size()); }
  // Adds `bytes` at the end: VolumeFull where no cluster is left for them, FileTooLarge past 4 GiB.
  Outcome Append(std::span<const std::uint8_t> bytes);
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::uint64_t& got) const;
  // Puts what was appended as the file `path`, replacing a file there only with `replace`.
  Outcome Commit(std::string_view path, const FatxFileInfo& info, bool replace);
  void Keep();
  void Abandon();

 private:
  Outcome WriteClusters(std::span<const std::uint8_t> bytes);  // whole clusters, onto clusters newly taken

  FatxVolume* volume_;
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint8_t> tail_;  // the bytes past the last whole cluster, not written yet
  std::uint64_t sizeBytes_ = 0;
};

}  // namespace kallowen
