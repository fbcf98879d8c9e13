#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/capacity.h"
#include "core/fatx_geometry.h"
#include "core/outcome.h"

namespace kallowen {

// The header fields a check reads (offsets 4, 8 and 12, little-endian).
struct FatxHeader {
  std::uint32_t volumeId = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t rootCluster = 0;
};

// What a check can find wrong. The comment says what FatxFinding's fields hold.
enum class FatxProblem {
  // The volume as a whole; the walk stops at these, except NotStickClusters.
  MediumTooShort,        // found: the medium's bytes; expected: the least a volume needs
  BadSectorsPerCluster,  // found: the header's value, not a power of two from 1 to 1024
  NotStickClusters,      // found: the cluster bytes; expected: 16384, what the stick layouts are made for
  BadRootCluster,        // found: the header's root directory cluster, 0
  BadMediaEntry,         // found: allocation table entry 0, which should be 0xFFF8
  // One chain each; path: the file or folder whose chain it is ("/" the root).
  ChainPastLastCluster,  // cluster: the cluster number reached; expected: the last usable cluster
  ChainIntoFreeCluster,  // cluster: a cluster of the chain that the table marks free
  ChainBadEntry,         // cluster: a cluster of the chain; found: its entry (reserved, bad or invalid)
  CrossLinked,           // cluster: reached before by otherPath (path itself: twice in one chain)
  ChainTooShort,         // expected: the clusters the entry's size needs; found: the chain's clusters
  ChainTooLong,          // as ChainTooShort
  // Directory entries.
  BadEntryLength,        // path: the folder; cluster: its cluster holding the entry; found: the name length
  BadName,               // path: the entry's path, its name as stored
  // The allocation table as a whole.
  LostClusters,          // cluster: the first of `count` allocated clusters that nothing reaches
  EntryPastLastCluster,  // cluster: the first of `count` non-zero entries past the last usable cluster
};

struct FatxFinding {
  FatxProblem problem = FatxProblem::MediumTooShort;
  std::string path{};
  std::string otherPath{};
  std::uint32_t cluster = 0;
  std::uint32_t count = 1;
  std::uint64_t expected = 0;
  std::uint64_t found = 0;
};

// Findings beyond this many are only counted: a volume of random bytes has thousands.
inline constexpr std::size_t kMaxFatxFindings = 64;

struct FatxCheckResult {
  Outcome outcome;         // why the medium could not be read, if it could not; nothing else is then set
  bool signature = false;  // the first four bytes are "FATX"; nothing below is set without it
  FatxHeader header;
  std::uint64_t mediumBytes = 0;
  std::uint64_t clusterBytes = 0;  // 0 while sectors per cluster is not sane

  // The layout the volume carries: the one whose table length puts the root
  // directory where the walk from it reads the volume best. Unset when the
  // header or the medium's length leaves nothing to walk.
  std::optional<StickCapacity> carried;
  std::uint64_t tableBytes = 0;   // the carried layout's allocation table
  std::uint64_t rootOffset = 0;   // where its root directory starts
  std::uint32_t lastCluster = 0;  // the last usable cluster under it

  // The layout the medium's length needs; unset when none of the four does.
  std::optional<StickCapacity> needed;
  std::uint64_t neededTableBytes = 0;

  // What the walk reached under the carried layout.
  std::uint32_t files = 0;
  std::uint32_t folders = 0;  // the root not counted
  std::uint32_t usedClusters = 0;
  std::uint32_t freeClusters = 0;

  std::vector<FatxFinding> findings;  // the first kMaxFatxFindings, in the order found
  std::uint32_t findingsNotKept = 0;

  bool Consistent() const {
    return outcome.ok() && signature && carried && findings.empty() && findingsNotKept == 0;
  }
  bool SuitsMedium() const { return carried && carried == needed; }
};

// Checks the FATX volume at offset 0 of `source`, whose length is the medium's:
// the header; which of the four layouts it carries and whether that is the one
// the medium needs; the directory tree walked from the root with every cluster
// chain followed through the allocation table. Reads only the header, the table
// and the directories' clusters.
FatxCheckResult CheckFatx(ByteSource& source);

}  // namespace kallowen
