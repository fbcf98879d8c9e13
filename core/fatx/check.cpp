#include "core/fatx/check.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/capacity_fit.h"
#include "core/fatx/format.h"
#include "core/fatx/check_walk.h"

namespace kallowen {
namespace {

void Add(FatxCheckResult& result, FatxFinding finding) {
  if (finding.Severity() == FatxSeverity::Damage) {
    ++result.damage;
  } else {
    ++result.remarks;
    result.remarkBytes += finding.heldBytes;
  }
  if (result.findings.size() < kMaxFatxFindings) {
    result.findings.push_back(std::move(finding));
  } else {
    ++result.findingsNotKept;
  }
}

void TakeWalk(FatxCheckResult& result, FatxWalk&& walk) {
  result.walked = true;
  result.tableBytes = walk.geometry.tableBytes;
  result.entryBytes = walk.geometry.entryBytes;
  result.rootOffset = walk.geometry.ClusterOffset(result.header.rootCluster);
  result.lastCluster = walk.geometry.lastCluster;
  for (const StickCapacity capacity : kStickCapacities) {
    if (TableBytesOf(capacity) == result.tableBytes) result.carried = capacity;
  }
  result.files = walk.files;
  result.folders = walk.folders;
  result.usedClusters = walk.usedClusters;
  result.freeClusters = walk.freeClusters;
  result.findings = std::move(walk.findings);  // a walk comes first: nothing was found before it
  result.findingsNotKept = walk.findingsNotKept;
  result.damage = walk.damage;
  result.remarks = walk.remarks;
  result.remarkBytes = walk.remarkBytes;
}

// How well one reading explains the volume; the lesser ranks first.
//
// The tables a volume may carry are the four stick layouts' and the one its
// medium's own size needs; each puts the root directory elsewhere, right after
// itself. Which one the volume carries is read from what lies there, not from
// which reading happens to find the fewest faults:
//   1. A root cluster holding a listing (a well-formed entry before the end of
//      the listing, whatever its name: see FatxRootKind) beats one of nothing
//      but zeros or 0xFF filler, which beats anything else (random bytes, a
//      listing that ends at once over other bytes). A wrong table puts the
//      root into a bigger layout's inserted zeros, into the real root's filler,
//      into the table itself or into free clusters; a volume whose real root
//      is faulty stays judged by that root.
//   2. Then the fewer clusters and entries the damage concerns: between two
//      readings that both find a listing, the shifted one reads chains through
//      directory bytes and loses the real files' clusters.
//   3. Then the medium's own table: a blank volume reads the same under every
//      table its bytes allow, and is then the volume its medium needs.
//   4. Then the shorter table, the order of the candidates.
using Rank = std::tuple<int, std::uint64_t, bool>;

Rank RankOf(const FatxWalk& walk, std::uint64_t neededTableBytes) {
  const int kind = walk.rootKind == FatxRootKind::Listing ? 0 : walk.rootKind == FatxRootKind::Blank ? 1 : 2;
  return {kind, walk.weight, walk.geometry.tableBytes != neededTableBytes};
}

}  // namespace

bool FatxCheckResult::OnlyLostClusters() const {
  if (!outcome.ok() || !signature || !walked) return false;
  const auto lost = std::count_if(findings.begin(), findings.end(),
                                  [](const FatxFinding& f) { return f.problem == FatxProblem::LostClusters; });
  return damage == static_cast<std::uint32_t>(lost);  // damage counts the findings not kept too
}

const FatxFinding* FatxCheckResult::FirstDamage() const {
  for (const FatxFinding& finding : findings) {
    if (finding.Severity() == FatxSeverity::Damage && finding.problem != FatxProblem::LostClusters) return &finding;
  }
  return nullptr;
}

FatxCheckResult CheckFatx(ByteSource& source, const FatxCheckOptions& options) {
  FatxTable table;
  return CheckFatx(source, table, options);
}

FatxCheckResult CheckFatx(ByteSource& source, FatxTable& table, const FatxCheckOptions& options) {
  FatxCheckResult result;
  const std::uint64_t mediumBytes = source.SizeBytes();
  result.mediumBytes = mediumBytes;

  std::array<std::uint8_t, kFatxHeaderFieldBytes> head{};
  const auto headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), mediumBytes));
  if (headBytes > 0) {
    result.outcome = source.ReadAt(0, std::span(head).first(headBytes));
    if (!result.outcome.ok()) return result;
  }
  result.signature = HasFatxSignature(std::span(head).first(headBytes));
  if (!result.signature) return result;
  result.header = DecodeFatxHeader(head);
  result.clusterReading = ReadClusterSize(result.header.sectorsPerCluster);
  result.clusterBytes = result.clusterReading.ClusterBytes();
  // The rule `write --capacity auto` follows, so that check and write agree on every medium.
  result.neededTableBytes = TableBytesFor(mediumBytes);
  result.needed = CapacitySuiting(mediumBytes);

  if (mediumBytes < HeadSize) {
    Add(result, {.problem = FatxProblem::MediumTooShort, .expected = HeadSize, .found = mediumBytes});
    return result;
  }
  // Offsets derived from a cluster size neither convention gives would be nonsense: no walk.
  if (!result.clusterReading.convention) {
    Add(result, {.problem = FatxProblem::NotStickClusters, .expected = kStickClusterBytes,
                 .found = result.header.sectorsPerCluster});
    return result;
  }
  if (result.header.rootCluster == 0) {
    Add(result, {.problem = FatxProblem::BadRootCluster, .found = 0});
    return result;
  }

  std::vector<std::uint64_t> tables{result.neededTableBytes};
  for (const StickCapacity capacity : kStickCapacities) {
    if (options.stickLayouts && TableBytesOf(capacity) != result.neededTableBytes) tables.push_back(TableBytesOf(capacity));
  }
  std::sort(tables.begin() + 1, tables.end());

  std::optional<FatxWalk> best;
  for (const std::uint64_t tableBytes : tables) {
    const FatxGeometry geometry = FatxGeometryOf(mediumBytes, tableBytes);
    if (geometry.lastCluster == 0) continue;  // not even one cluster after this table
    FatxWalk walk = WalkFatx(source, result.header, geometry);
    if (!walk.outcome.ok()) {
      result.outcome = walk.outcome;
      return result;
    }
    if (!best || RankOf(walk, result.neededTableBytes) < RankOf(*best, result.neededTableBytes)) {
      best = std::move(walk);
    }
  }
  if (!best) {
    Add(result, {.problem = FatxProblem::MediumTooShort, .expected = HeadSize + kStickClusterBytes,
                 .found = mediumBytes});
    return result;
  }
  table = std::move(best->table);
  TakeWalk(result, std::move(*best));
  return result;
}

}  // namespace kallowen
