#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/fatx/check.h"

namespace kallowen {

// Lets GoogleTest name a problem in a failure message.
void PrintTo(FatxProblem problem, std::ostream* os);

}  // namespace kallowen

namespace kallowen::testing {

// Builds a small FATX volume in memory as a stick carries it, with the
// program's own layout rules (core/fatx/geometry.h): the header (volume id
// 0x4B414C57, root directory at cluster 1, sectors per cluster as the
// convention writes a 16 KiB cluster: 4 for a memory unit, 32 for a PC
// library), an allocation table of `tableBytes` (4096 is the 32 MB volume;
// 16-bit entries, 32-bit in a table longer than 131072 bytes), then 16 KiB
// clusters taken in order from cluster 2 as entries are added. A folder has one
// cluster, and another is chained on when its 257th entry arrives; its unused
// space is 0x00 on a memory unit, 0xFF filler on a PC library's volume.
// With no entries added it is a freshly formatted volume.
class FatxVolumeBuilder {
 public:
  static constexpr std::uint32_t kClusterBytes = 16384;

  explicit FatxVolumeBuilder(std::uint64_t tableBytes = 4096,
                             FatxConvention convention = FatxConvention::PcLibrary);

  // The volume formatted for the whole of a medium: the table its size needs.
  static FatxVolumeBuilder ForMedium(std::uint64_t mediumBytes, FatxConvention convention);

  // `path` is absolute ("/saves/deep"); its folder must have been added.
  // Each returns the entry's first cluster (0 for an empty file).
  std::uint32_t AddFolder(const std::string& path);
  std::uint32_t AddFile(const std::string& path, std::uint32_t sizeBytes);

  // An entry written as given, name length byte included, for names and
  // lengths a well-made volume never has. Claims no cluster.
  void AddRawEntry(const std::string& folder, std::uint8_t lengthByte, const std::string& name,
                   std::uint8_t attributes, std::uint32_t firstCluster, std::uint32_t sizeBytes);

  // Clusters taken from now on start at `cluster`.
  void AllocateFrom(std::uint32_t cluster) { next_ = cluster; }

  // A raw table value; 0xFFFF is the end of a chain only in a 16-bit table.
  void SetEntry(std::uint32_t cluster, std::uint32_t value) { table_.at(cluster) = value; }
  const std::vector<std::uint32_t>& ClustersOf(const std::string& path) const { return chains_.at(path); }
  std::uint32_t UsedClusters() const;

  // The volume up to the end of its last folder cluster. Files' clusters hold
  // zeros, as the sparse medium beyond does: only folders are written.
  std::vector<std::uint8_t> Bytes() const;

 private:
  struct Folder {
    std::vector<std::vector<std::uint8_t>> entries;  // 64 bytes each
  };
  std::vector<std::uint32_t> Allocate(std::uint32_t count);
  void AddEntry(const std::string& path, std::uint8_t attributes, std::uint32_t first, std::uint32_t size);

  std::uint64_t tableBytes_;
  FatxConvention convention_;
  std::uint64_t entryBytes_;
  std::vector<std::uint32_t> table_;
  std::uint32_t next_ = 2;
  std::map<std::string, Folder> folders_;
  std::map<std::string, std::vector<std::uint32_t>> chains_;  // every folder's and file's clusters
};

// /saves                 folder
// /saves/two.bin         exactly two clusters (32768 bytes)
// /saves/note.txt        100 bytes
// /saves/deep            folder
// /saves/deep/big.bin    three clusters, the last one partly (40000 bytes)
// /empty.bin             0 bytes, no cluster
// /readme.txt            16385 bytes: two clusters, one byte in the second
// 11 clusters in use, 1 to 11, with the root's; 5 files and 2 folders.
FatxVolumeBuilder StandardVolume(std::uint64_t tableBytes = 4096,
                                 FatxConvention convention = FatxConvention::PcLibrary);

// Writes `volume` into the file `path` in the expanded layout with `gapBytes`
// zero bytes after its head, by the program's own layout writer, then sets the
// file's length to `mediumBytes`: a sparse stand-in for a stick of that size.
void WriteMedium(const std::string& path, const std::vector<std::uint8_t>& volume, std::uint64_t gapBytes,
                 std::uint64_t mediumBytes);

// The kinds of problem a check found, each once, in the enum's order.
std::vector<FatxProblem> ProblemKinds(const FatxCheckResult& result);

}  // namespace kallowen::testing
