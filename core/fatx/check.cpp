#include "core/fatx/check.h"

#include <algorithm>
#include <array>
#include <functional>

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

void TakeWalk(FatxCheckResult& result, FatxWalk&& walk, bool stickLayouts) {
  result.walked = true;
  result.tableBytes = walk.geometry.tableBytes;
  result.entryBytes = walk.geometry.entryBytes;
  result.rootOffset = walk.geometry.ClusterOffset(result.header.rootCluster);
  result.lastCluster = walk.geometry.lastCluster;
  for (const StickCapacity capacity : kStickCapacities) {
    if (stickLayouts && TableBytesOf(capacity) == result.tableBytes) result.carried = capacity;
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
  result.damagedChains = std::move(walk.damagedChains);
  std::sort(result.damagedChains.begin(), result.damagedChains.end());
  result.damagedChains.erase(std::unique(result.damagedChains.begin(), result.damagedChains.end()),
                             result.damagedChains.end());
}

// Which reading of the volume stands.
//
// The tables a volume may carry are the four stick layouts' and the one its
// medium's own size needs; each puts the root directory elsewhere, right after
// itself. The medium's own reading stands, with whatever it finds, unless it
// finds damage and another reading finds none (a remark, space held beyond a
// file's size, loses nothing and does not count). Neither old bytes nor damage can forge that: old bytes in the free
// clusters of a fresh unit leave its own reading clean, and a damaged unit read
// with a shorter table loses its files' clusters (lost clusters), with a longer
// one reads its root and data as table. A smaller layout written onto a bigger
// medium (`write --force`) reads clean in its own layout and, in the medium's,
// finds its root and data read as table. A clean reading whose root is blank
// is taken only over a blank root of the medium's own: a listing at the root
// the medium's table gives, however damaged, is not given up for nothing.
//
// Among several clean readings other than the medium's: one whose root holds
// a listing before one that is blank, then the shorter table.
bool ReadsClean(const FatxWalk& walk) { return walk.damage == 0; }

int RootRank(const FatxWalk& walk) {
  return walk.rootKind == FatxRootKind::Listing ? 0 : walk.rootKind == FatxRootKind::Blank ? 1 : 2;
}

}  // namespace

bool FatxCheckResult::OnlyLostClusters() const {
  if (!outcome.ok() || !signature || !walked) return false;
  const auto lost = std::count_if(findings.begin(), findings.end(),
                                  [](const FatxFinding& f) { return f.problem == FatxProblem::LostClusters; });
  return damage == static_cast<std::uint32_t>(lost);  // damage counts the findings not kept too
}

bool FatxCheckResult::ChainDamaged(std::string_view path) const {
  return std::binary_search(damagedChains.begin(), damagedChains.end(), path, std::less<>());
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
  result.clusterReading = ReadClusterSize(result.header.sectorsPerCluster, options.partitionClusters);
  result.clusterBytes = result.clusterReading.ClusterBytes();
  // The rule `write --capacity auto` follows, so that check and write agree on
  // every medium; a partition's bigger clusters need fewer entries.
  result.neededTableBytes = result.clusterBytes > kStickClusterBytes ? FatxTableBytesFor(mediumBytes, result.clusterBytes)
                                                                     : TableBytesFor(mediumBytes);
  // A disk partition is no stick: no stick layout is named for it.
  if (options.stickLayouts) result.needed = CapacitySuiting(mediumBytes);

  if (mediumBytes < HeadSize) {
    Add(result, {.problem = FatxProblem::MediumTooShort, .expected = HeadSize, .found = mediumBytes});
    return result;
  }
  // Offsets derived from a cluster size neither convention gives would be nonsense: no walk.
  if (!result.clusterReading.convention) {
    Add(result, {.problem = FatxProblem::NotStickClusters,
                 .expected = options.partitionClusters ? kFatxMaxPartitionClusterBytes : kStickClusterBytes,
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

  std::optional<FatxWalk> own;    // the reading with the table the medium needs
  std::optional<FatxWalk> other;  // the best clean reading with another table
  for (const std::uint64_t tableBytes : tables) {
    const FatxGeometry geometry = FatxGeometryOf(mediumBytes, tableBytes, result.clusterBytes);
    if (geometry.lastCluster == 0) continue;  // not even one cluster after this table
    FatxWalk walk = WalkFatx(source, result.header, geometry);
    if (!walk.outcome.ok()) {
      result.outcome = walk.outcome;
      return result;
    }
    if (tableBytes == result.neededTableBytes) {
      own = std::move(walk);
      if (ReadsClean(*own)) break;  // it stands: no other reading is needed
    } else if (ReadsClean(walk) && (!other || RootRank(walk) < RootRank(*other))) {
      other = std::move(walk);
    }
  }
  std::optional<FatxWalk> best = std::move(own);
  if (other && (!best || (best->damage > 0 && (other->rootKind == FatxRootKind::Listing ||
                                                 best->rootKind == FatxRootKind::Blank)))) {
    best = std::move(other);
  }
  if (!best) {
    Add(result, {.problem = FatxProblem::MediumTooShort, .expected = HeadSize + result.clusterBytes,
                 .found = mediumBytes});
    return result;
  }
  table = std::move(best->table);
  TakeWalk(result, std::move(*best), options.stickLayouts);
  return result;
}

}  // namespace kallowen
