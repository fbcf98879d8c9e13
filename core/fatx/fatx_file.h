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

}  // namespace kallowen
