// SPDX-License-Identifier: GPL-3.0-or-later
// Repair of what an interrupted change leaves: lost clusters and over-long
// chains. Every chain is ended where its size says before its surplus is
// freed, so a cut during the repair leaves lost clusters again, nothing worse.
#include <algorithm>

#include "core/fatx/check.h"
#include "core/fatx/volume.h"

namespace kallowen {
namespace {

bool OnlyRepairable(const FatxCheckResult& check, const FatxGeometry& geometry) {
  if (!check.outcome.ok() || !check.signature || !check.walked || check.findingsNotKept > 0 ||
      check.clusterBytes != geometry.clusterBytes || check.tableBytes != geometry.tableBytes) {
    return false;
  }
  return std::all_of(check.findings.begin(), check.findings.end(), [](const FatxFinding& finding) {
    return finding.problem == FatxProblem::LostClusters || finding.Severity() == FatxSeverity::Remark;
  });
}

}  // namespace

Outcome FatxVolume::Repair(FatxRepairResult& result) {
  result = {};
  treeCluster_ = rootCluster_;  // a repair walks the whole volume, whatever folder paths started from
  if (Outcome outcome = Changeable("/", Mode::Repair); !outcome.ok()) return outcome;
  if (!OnlyRepairable(CheckFatx(*medium_, checkOptions_), geometry_)) return Outcome::Failure(Status::VolumeDamaged, "/");

  std::vector<bool> reached(std::size_t{geometry_.lastCluster} + 1, false);
  std::vector<std::uint32_t> chain;
  if (Outcome outcome = table_.Follow(rootCluster_, 0, "/", chain); !outcome.ok()) return outcome;
  for (const std::uint32_t cluster : chain) reached[cluster] = true;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> trims;  // last kept cluster, surplus
  Outcome failure = Outcome::Success();
  const Outcome walked = Walk("/", [&](const std::string& path, const FatxEntry& entry) {
    if (!entry.IsFolder() && entry.firstCluster == 0) return true;
    if (Outcome outcome = table_.Follow(entry.firstCluster, 0, path, chain); !outcome.ok()) {
      failure = outcome;
      return false;
    }
    // An empty file's chain stays whole: its entry names the first cluster,
    // and only a change of the entry could end the chain before it.
    std::size_t keep = chain.size();
    if (!entry.IsFolder() && entry.sizeBytes > 0) {
      keep = ClustersFor(entry.sizeBytes);
      if (chain.size() < keep) {
        failure = Outcome::Failure(Status::VolumeDamaged, path);
        return false;
      }
    }
    for (std::size_t i = 0; i < keep; ++i) reached[chain[i]] = true;
    if (keep < chain.size()) trims.emplace_back(chain[keep - 1], std::vector<std::uint32_t>(chain.begin() + static_cast<std::ptrdiff_t>(keep), chain.end()));
    return true;
  });
  if (!walked.ok()) return walked;
  if (!failure.ok()) return failure;

  // The chains ended first, then what they held beyond their size freed with the lost clusters.
  const FatxEntryValues& values = table_.Values();
  FatxOrderedWrite write = NewWrite();
  std::vector<std::uint32_t> freed;
  for (const auto& [last, surplus] : trims) {
    write.Relink(last, values.endOfChain);
    ++result.chainsTrimmed;
    for (const std::uint32_t cluster : surplus) {
      if (table_.At(cluster) == values.free || reached[cluster]) continue;
      reached[cluster] = true;  // freed here, not counted lost below
      freed.push_back(cluster);
      ++result.surplusFreed;
    }
  }
  for (std::uint32_t cluster = 1; cluster <= geometry_.lastCluster; ++cluster) {
    const std::uint32_t value = table_.At(cluster);
    if (reached[cluster] || value == values.free || value == values.badCluster) continue;
    freed.push_back(cluster);
    ++result.lostFreed;
  }
  write.Free(freed);
  if (Outcome outcome = write.Commit(); !outcome.ok()) return Failed(outcome);
  return Outcome::Success();
}

}  // namespace kallowen
