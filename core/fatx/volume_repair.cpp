// SPDX-License-Identifier: GPL-3.0-or-later
// Repair of what an interrupted change leaves: lost clusters and over-long
// chains. Every chain is ended where its size says before its surplus is
// freed, so a cut during the repair leaves lost clusters again, nothing worse.
#include <algorithm>
#include <functional>
#include <span>

#include "core/fatx/check.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/volume.h"

namespace kallowen {
namespace {

// Lost folders and hidden entries' chains are what a repair would lose; once
// saved elsewhere (lostSaved) they may be freed like any lost cluster.
bool OnlyRepairable(const FatxCheckResult& check, const FatxGeometry& geometry, bool lostSaved) {
  if (!check.outcome.ok() || !check.signature || !check.walked || check.findingsNotKept > 0 ||
      check.clusterBytes != geometry.clusterBytes || check.tableBytes != geometry.tableBytes) {
    return false;
  }
  return std::all_of(check.findings.begin(), check.findings.end(), [&](const FatxFinding& finding) {
    const bool saved =
        lostSaved && (finding.problem == FatxProblem::LostFolder || finding.problem == FatxProblem::LostHiddenEntry);
    return saved || finding.problem == FatxProblem::LostClusters || finding.Severity() == FatxSeverity::Remark;
  });
}

// The entries a lost chain's bytes list, when they are a folder's listing:
// every slot up to the end an entry in use or deleted, at least one in use
// with a name FATX allows. Empty otherwise.
std::vector<FatxEntry> ListingIn(std::span<const std::uint8_t> bytes) {
  std::vector<FatxEntry> entries;
  for (std::size_t at = 0; at + kFatxDirectoryEntryBytes <= bytes.size(); at += kFatxDirectoryEntryBytes) {
    const FatxEntrySpan slot(&bytes[at], kFatxDirectoryEntryBytes);
    const FatxSlotKind kind = KindOfSlot(slot[0]);
    if (kind == FatxSlotKind::End) break;
    if (kind == FatxSlotKind::Deleted) continue;
    FatxEntry entry = DecodeEntry(slot);
    if (kind == FatxSlotKind::Unusable || (entry.attributes & ~kFatxKnownAttributes) || !IsValidFatxName(entry.name)) {
      return {};
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Outcome FatxVolume::ReachedClusters(std::vector<bool>& reached) {
  reached.assign(std::size_t{geometry_.lastCluster} + 1, false);
  std::vector<std::uint32_t> chain;
  if (Outcome outcome = table_.Follow(rootCluster_, 0, "/", chain); !outcome.ok()) return outcome;
  for (const std::uint32_t cluster : chain) reached[cluster] = true;
  Outcome failure = Outcome::Success();
  const Outcome walked = Walk("/", [&](const std::string& path, const FatxEntry& entry) {
    if (entry.firstCluster == 0) return true;
    failure = table_.Follow(entry.firstCluster, 0, path, chain);
    if (!failure.ok()) return false;
    for (const std::uint32_t cluster : chain) reached[cluster] = true;
    return true;
  });
  return walked.ok() ? failure : walked;
}

Outcome FatxVolume::SaveLost(const FatxSaveLost& save, std::uint32_t& saved) {
  saved = 0;
  std::vector<bool> lost;
  if (Outcome outcome = ReachedClusters(lost); !outcome.ok()) return outcome;
  const FatxEntryValues& values = table_.Values();
  for (std::uint32_t cluster = 1; cluster <= geometry_.lastCluster; ++cluster) {
    const std::uint32_t value = table_.At(cluster);
    lost[cluster] = !lost[cluster] && value != values.free && value != values.badCluster;
  }
  const auto isLost = [&](std::uint32_t cluster) { return cluster != 0 && cluster < lost.size() && lost[cluster]; };
  // A lost chain's bytes, as far as it stays within lost clusters, at most `most` bytes (0: all).
  const auto read = [&](std::uint32_t first, std::uint64_t most, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::vector<bool> seen(lost.size(), false);
    for (std::uint32_t cluster = first; isLost(cluster) && !seen[cluster];) {
      seen[cluster] = true;
      const std::size_t at = bytes.size();
      bytes.resize(at + ClusterSize());
      if (Outcome outcome = medium_->ReadAt(geometry_.ClusterOffset(cluster), std::span(bytes).subspan(at));
          !outcome.ok()) {
        return outcome;
      }
      if (most != 0 && bytes.size() >= most) break;
      const std::uint32_t next = table_.At(cluster);
      if (next >= values.firstSpecial) break;
      cluster = next;
    }
    if (most != 0 && bytes.size() > most) bytes.resize(static_cast<std::size_t>(most));
    return Outcome::Success();
  };

  std::vector<bool> followed(lost.size(), false);  // the next cluster of another lost one
  std::vector<bool> named(lost.size(), false);     // named by a lost folder's entry
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t cluster = 1; cluster <= geometry_.lastCluster; ++cluster) {
    if (!lost[cluster]) continue;
    const std::uint32_t next = table_.At(cluster);
    if (next < values.firstSpecial && isLost(next)) followed[next] = true;
  }
  for (std::uint32_t cluster = 1; cluster <= geometry_.lastCluster; ++cluster) {
    if (!lost[cluster] || followed[cluster]) continue;
    if (Outcome outcome = read(cluster, 0, bytes); !outcome.ok()) return outcome;
    for (const FatxEntry& entry : ListingIn(bytes)) {
      if (isLost(entry.firstCluster) && entry.firstCluster != cluster) named[entry.firstCluster] = true;
    }
  }

  // A lost folder with what its entries name inside; each chain is saved once.
  std::vector<bool> done(lost.size(), false);
  std::function<Outcome(const std::string&, std::uint32_t, int)> saveFolder =
      [&](const std::string& path, std::uint32_t first, int depth) -> Outcome {
    done[first] = true;
    std::vector<std::uint8_t> listing;
    if (Outcome outcome = read(first, 0, listing); !outcome.ok()) return outcome;
    if (Outcome outcome = save(path, true, {}); !outcome.ok()) return outcome;
    for (const FatxEntry& entry : ListingIn(listing)) {
      const std::string inner = path + "/" + entry.name;
      if (entry.IsFolder()) {
        if (!isLost(entry.firstCluster) || done[entry.firstCluster] || depth > 64) continue;
        if (Outcome outcome = saveFolder(inner, entry.firstCluster, depth + 1); !outcome.ok()) return outcome;
        continue;
      }
      if (entry.sizeBytes > 0 && (!isLost(entry.firstCluster) || done[entry.firstCluster])) continue;
      std::vector<std::uint8_t> content;
      if (entry.sizeBytes > 0) {
        done[entry.firstCluster] = true;
        if (Outcome outcome = read(entry.firstCluster, entry.sizeBytes, content); !outcome.ok()) return outcome;
      }
      if (Outcome outcome = save(inner, false, content); !outcome.ok()) return outcome;
    }
    return Outcome::Success();
  };
  for (std::uint32_t cluster = 1; cluster <= geometry_.lastCluster; ++cluster) {
    if (!lost[cluster] || followed[cluster] || named[cluster] || done[cluster]) continue;
    if (Outcome outcome = read(cluster, 0, bytes); !outcome.ok()) return outcome;
    const std::string path = "lost-" + std::to_string(cluster);
    if (!ListingIn(bytes).empty()) {
      if (Outcome outcome = saveFolder(path, cluster, 0); !outcome.ok()) return outcome;
    } else {
      done[cluster] = true;
      if (Outcome outcome = save(path, false, bytes); !outcome.ok()) return outcome;
    }
    ++saved;
  }
  return Outcome::Success();
}

Outcome FatxVolume::Repair(FatxRepairResult& result, bool lostSaved) {
  result = {};
  treeCluster_ = rootCluster_;  // a repair walks the whole volume, whatever folder paths started from
  if (Outcome outcome = Changeable("/", Mode::Repair); !outcome.ok()) return outcome;
  if (!OnlyRepairable(CheckFatx(*medium_, checkOptions_), geometry_, lostSaved)) {
    return Outcome::Failure(Status::VolumeDamaged, "/");
  }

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
