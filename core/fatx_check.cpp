/*
 * Judges whether a medium holds a FATX volume and which stick layout it carries. The header is
 * read and tested first, and a fault that leaves nothing to walk ends the check there. CheckFatx
 * then calls WalkFatx for each layout that fits the medium, since the table's length decides where
 * the clusters begin. The walk with the lowest weight supplies the counts and findings, which
 * TakeWalk copies into the result.
 */
#include "core/fatx_check.h"

#include <algorithm>
#include <array>

#include "core/capacity_fit.h"
#include "core/fatx_format.h"
#include "core/fatx_walk.h"

namespace kallowen {
namespace {

constexpr std::uint64_t kSectorBytes = 512;
constexpr std::uint32_t kMaxSectorsPerCluster = 1024;

// Zero needs its own test because 0 & (0 - 1) is 0 and would pass as a power of two, and the walk
// divides by the cluster size. For example, 32 & 31 is 0 and passes, while 48 & 47 is 32 and
// fails.
bool IsSaneSectorsPerCluster(std::uint32_t sectors) {
  return sectors >= 1 && sectors <= kMaxSectorsPerCluster && (sectors & (sectors - 1)) == 0;
}

void Add(FatxCheckResult& result, FatxFinding finding) {
  if (result.findings.size() < kMaxFatxFindings) {
    result.findings.push_back(std::move(finding));
  } else {
    ++result.findingsNotKept;
  }
}

// Walk findings share the cap with those the header caused: after one NotStickClusters, the last
// of 64 findings from the walk is only counted.
void TakeWalk(FatxCheckResult& result, StickCapacity capacity, FatxWalk&& walk) {
  result.carried = capacity;
  result.tableBytes = walk.tableBytes;
  result.rootOffset = walk.rootOffset;
  result.lastCluster = walk.lastCluster;
  result.files = walk.files;
  result.folders = walk.folders;
  result.usedClusters = walk.usedClusters;
  result.freeClusters = walk.freeClusters;
  for (FatxFinding& finding : walk.findings) Add(result, std::move(finding));
  result.findingsNotKept += walk.findingsNotKept;
}

}  // namespace

FatxCheckResult CheckFatx(ByteSource& source) {
  FatxCheckResult result;
  const std::uint64_t mediumBytes = source.SizeBytes();
  result.mediumBytes = mediumBytes;

  std::array<std::uint8_t, 16> head{};  // signature, volume id, sectors per cluster, root cluster
  // A medium under 16 bytes is read only as far as it goes; the rest of head stays zero.
  const auto headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), mediumBytes));
  if (headBytes > 0) {
    result.outcome = source.ReadAt(0, std::span(head).first(headBytes));
    if (!result.outcome.ok()) return result;
  }
  result.signature = headBytes >= kFatxSignature.size() && std::equal(kFatxSignature.begin(), kFatxSignature.end(), head.begin());
  if (!result.signature) return result;
  result.header = {ReadLe32(&head[4]), ReadLe32(&head[8]), ReadLe32(&head[12])};
  // The rule `write --capacity auto` follows, so that check and write agree on every medium.
  result.neededTableBytes = TableBytesFor(mediumBytes);
  result.needed = CapacitySuiting(mediumBytes);

  if (mediumBytes < HeadSize) {
    Add(result, {.problem = FatxProblem::MediumTooShort, .expected = HeadSize, .found = mediumBytes});
    return result;
  }
  if (!IsSaneSectorsPerCluster(result.header.sectorsPerCluster)) {
    Add(result, {.problem = FatxProblem::BadSectorsPerCluster, .found = result.header.sectorsPerCluster});
    return result;
  }
  result.clusterBytes = result.header.sectorsPerCluster * kSectorBytes;
  // No reason to stop: the walk takes the header's own cluster size.
  if (result.clusterBytes != kStickClusterBytes) {
    Add(result, {.problem = FatxProblem::NotStickClusters, .expected = kStickClusterBytes,
                 .found = result.clusterBytes});
  }
  // Clusters count from 1 and the walk subtracts 1 to find the root's offset, so 0 would wrap.
  if (result.header.rootCluster == 0) {
    Add(result, {.problem = FatxProblem::BadRootCluster, .found = 0});
    return result;
  }

  // Where the root directory really is: walk the tree for each layout's table
  // and keep the reading with the fewest faults, the medium's own layout on a tie.
  std::optional<StickCapacity> best;
  FatxWalk bestWalk;
  for (const StickCapacity capacity : kStickCapacities) {
    const std::uint64_t tableBytes = kFatxHeaderBytes + GapSize(capacity);
    // The walk subtracts header and table from the medium's length untested and needs at least one
    // cluster after them.
    if (kFatxHeaderBytes + tableBytes + result.clusterBytes > mediumBytes) continue;
    FatxWalk walk = WalkFatx(source, result.header, result.clusterBytes, tableBytes);
    if (!walk.outcome.ok()) {
      result.outcome = walk.outcome;
      return result;
    }
    // With weights 3, 3 and 5, the second layout wins if it is the needed one, otherwise the first
    // stays.
    if (!best || walk.weight < bestWalk.weight || (walk.weight == bestWalk.weight && capacity == result.needed)) {
      best = capacity;
      bestWalk = std::move(walk);
    }
  }
  if (!best) {
    Add(result, {.problem = FatxProblem::MediumTooShort, .expected = HeadSize + result.clusterBytes,
                 .found = mediumBytes});
    return result;
  }
  TakeWalk(result, *best, std::move(bestWalk));
  return result;
}

}  // namespace kallowen
