// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/check_walk.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/fatx/dir_entry.h"
#include "core/fatx/directory.h"
#include "core/fatx/table.h"

namespace kallowen {
namespace {

constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

// Printable ASCII without the characters that separate paths or match names;
// "." and ".." would name a folder itself or its parent.
bool IsSaneName(std::string_view name) {
  if (name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E && std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos;
  });
}

// An entry as a FATX writer leaves one, whatever its name holds: a name
// length of 1 to 42 (or a deleted entry), attribute bits among those FATX
// defines, and a first cluster this reading has. Random bytes almost never
// pass; a real entry with a bad name or size still does.
bool IsWellFormedEntry(FatxEntrySpan bytes, std::uint32_t lastCluster) {
  const FatxEntry entry = DecodeEntry(bytes);
  if (entry.attributes & ~kFatxKnownAttributes) return false;
  const FatxSlotKind kind = KindOfSlot(bytes[0]);
  if (kind == FatxSlotKind::Deleted) return true;
  return kind == FatxSlotKind::InUse && entry.firstCluster <= lastCluster;
}

FatxRootKind KindOfListing(std::span<const std::uint8_t> cluster, std::uint32_t lastCluster) {
  for (std::size_t at = 0; at + kFatxDirectoryEntryBytes <= cluster.size(); at += kFatxDirectoryEntryBytes) {
    if (IsFatxListingEnd(cluster[at])) break;
    if (IsWellFormedEntry(FatxEntrySpan(&cluster[at], kFatxDirectoryEntryBytes), lastCluster)) {
      return FatxRootKind::Listing;
    }
  }
  for (std::size_t at = 0; at + kFatxDirectoryEntryBytes <= cluster.size(); at += kFatxDirectoryEntryBytes) {
    if (!IsFatxListingEnd(cluster[at])) return FatxRootKind::Other;
  }
  return FatxRootKind::Blank;
}

// Findings after which an entry's chain does not hold its file's bytes. Of a
// cross-link both entries count: which of them was reached first is the walk's order.
bool DamagesChain(FatxProblem problem) {
  switch (problem) {
    case FatxProblem::ChainPastLastCluster:
    case FatxProblem::ChainIntoFreeCluster:
    case FatxProblem::ChainBadEntry:
    case FatxProblem::CrossLinked:
    case FatxProblem::ChainTooShort:
    case FatxProblem::FolderAsFile: return true;
    default: return false;
  }
}

class Walker {
 public:
  Walker(ByteSource& source, const FatxHeader& header, const FatxGeometry& geometry)
      : source_(source), header_(header), directories_(source, geometry) {
    walk_.geometry = geometry;
  }

  FatxWalk Run() {
    if (!ReadTable()) return std::move(walk_);
    const FatxEntryValues& values = table_.Values();
    if (table_.At(0) != values.media) {
      Report({.problem = FatxProblem::BadMediaEntry, .expected = values.media, .found = table_.At(0)});
    }
    if (!ReadRootKind()) return std::move(walk_);
    nodes_.push_back({kNoNode, {}});  // the root
    std::vector<std::uint32_t> rootChain;
    FollowChain(header_.rootCluster, 0, rootChain);
    folders_.push_back({0, rootChain});
    directories_.Queue(0, std::move(rootChain));
    NamesSeen names;
    std::uint32_t namesOf = 0;  // the folder `names` holds the names of
    const Outcome read = directories_.Run([&](const FatxSlot& slot) {
      if (slot.folder != namesOf) {
        names.clear();
        namesOf = slot.folder;
      }
      const std::uint8_t nameLength = slot.bytes[0];
      if (slot.kind == FatxSlotKind::Unusable) {
        Report({.problem = FatxProblem::BadEntryLength, .cluster = slot.cluster, .found = nameLength}, slot.folder);
        return true;
      }
      return ReadEntry(slot.folder, slot.bytes, names);
    });
    if (walk_.outcome.ok()) walk_.outcome = read;  // else a read of ReadEntry's failed first
    if (walk_.outcome.ok()) CheckTable();
    return std::move(walk_);
  }

 private:
  struct Node {
    std::uint32_t parent;  // kNoNode for the root
    std::string name;
  };
  using NamesSeen = std::unordered_map<std::string, std::string>;  // case-folded name -> the name as stored

  const FatxGeometry& Geometry() const { return walk_.geometry; }

  bool ReadTable() {
    walk_.outcome = table_.Read(source_, Geometry());
    if (!walk_.outcome.ok()) return false;
    owner_.assign(table_.Entries(), 0);
    return true;
  }

  bool ReadRootKind() {
    const std::uint32_t root = header_.rootCluster;
    if (root == 0 || root > Geometry().lastCluster) return true;  // Other; the walk reports the chain
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Geometry().clusterBytes));
    walk_.outcome = source_.ReadAt(Geometry().ClusterOffset(root), bytes);
    if (!walk_.outcome.ok()) return false;
    walk_.rootKind = KindOfListing(bytes, Geometry().lastCluster);
    return true;
  }

  // "/a/b/c"; a path longer than kMaxFatxPathChars keeps its first folder and
  // as many of its last names as fit: "/a/.../y/z".
  std::string PathOf(std::uint32_t node) const {
    if (node == 0) return "/";
    std::vector<std::uint32_t> lineage;  // the node first, the top folder last
    std::size_t length = 0;
    for (; node != 0; node = nodes_[node].parent) {
      lineage.push_back(node);
      length += 1 + nodes_[node].name.size();
    }
    std::size_t keep = lineage.size();  // the last names spelled out
    std::string path;
    if (length > kMaxFatxPathChars) {
      path = "/" + nodes_[lineage.back()].name + "/...";
      std::size_t room = kMaxFatxPathChars > path.size() ? kMaxFatxPathChars - path.size() : 0;
      keep = 0;
      while (keep + 1 < lineage.size() && (keep == 0 || 1 + nodes_[lineage[keep]].name.size() <= room)) {
        room -= std::min(room, 1 + nodes_[lineage[keep]].name.size());
        ++keep;
      }
    }
    for (std::size_t i = keep; i-- > 0;) path += "/" + nodes_[lineage[i]].name;
    return path;
  }

  // Keeps the finding while there is room; its paths are only spelled out then.
  void Report(FatxFinding finding, std::uint32_t node = kNoNode, std::uint32_t otherNode = kNoNode) {
    if (finding.Severity() == FatxSeverity::Damage) {
      ++walk_.damage;
      if (DamagesChain(finding.problem)) {
        if (node != kNoNode && node != 0) walk_.damagedChains.push_back(PathOf(node));
        if (otherNode != kNoNode && otherNode != 0) walk_.damagedChains.push_back(PathOf(otherNode));
      }
    } else {
      ++walk_.remarks;
      walk_.remarkBytes += finding.heldBytes;
    }
    if (walk_.findings.size() >= kMaxFatxFindings) {
      ++walk_.findingsNotKept;
      return;
    }
    if (node != kNoNode) finding.path = PathOf(node);
    if (otherNode != kNoNode) finding.otherPath = PathOf(otherNode);
    walk_.findings.push_back(std::move(finding));
  }

  // Claims the clusters of the chain from `first` for `node`, into `chain`.
  // False when it stops at a fault, which it reports, instead of at its end.
  bool FollowChain(std::uint32_t first, std::uint32_t node, std::vector<std::uint32_t>& chain) {
    std::uint32_t cluster = first;
    for (;;) {
      if (cluster == 0 || cluster > Geometry().lastCluster) {
        Report({.problem = FatxProblem::ChainPastLastCluster, .cluster = cluster, .expected = Geometry().lastCluster},
               node);
        return false;
      }
      if (owner_[cluster] != 0) {
        Report({.problem = FatxProblem::CrossLinked, .cluster = cluster}, node, owner_[cluster] - 1);
        return false;
      }
      owner_[cluster] = node + 1;
      chain.push_back(cluster);
      ++walk_.usedClusters;
      const std::uint32_t next = table_.At(cluster);
      const FatxEntryValues& values = table_.Values();
      if (next == values.endOfChain) return true;
      if (next == values.free) {
        Report({.problem = FatxProblem::ChainIntoFreeCluster, .cluster = cluster}, node);
        return false;
      }
      if (next >= values.firstSpecial) {
        Report({.problem = FatxProblem::ChainBadEntry, .cluster = cluster, .found = next}, node);
        return false;
      }
      cluster = next;
    }
  }

  // False when a read of the medium failed.
  bool ReadEntry(std::uint32_t parent, FatxEntrySpan bytes, NamesSeen& names) {
    FatxEntry entry = DecodeEntry(bytes);
    const bool isFolder = entry.IsFolder();
    const std::uint32_t first = entry.firstCluster;
    const std::uint64_t size = entry.sizeBytes;
    const std::uint64_t clusterBytes = Geometry().clusterBytes;
    const auto node = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({parent, std::move(entry.name)});
    if (!IsSaneName(nodes_.back().name)) Report({.problem = FatxProblem::BadName}, node);
    if (entry.attributes & ~kFatxKnownAttributes) {
      Report({.problem = FatxProblem::UnknownAttributes, .found = entry.attributes}, node);
    }
    // A lookup finds the first of two such names only: the second is out of reach.
    const auto [seen, fresh] = names.try_emplace(FatxNameKey(nodes_.back().name), nodes_.back().name);
    if (!fresh) {
      const std::string folder = PathOf(parent);
      Report({.problem = FatxProblem::SameNameTwice,
              .otherPath = (folder == "/" ? folder : folder + "/") + seen->second},
             node);
    }
    if (isFolder) {
      ++walk_.folders;
      if (size != 0) Report({.problem = FatxProblem::FolderSizeNotZero, .found = size}, node);
    } else {
      ++walk_.files;
    }

    // A folder takes at least one cluster; a file as many as its size fills.
    const std::uint64_t needs = isFolder ? 1 : (size + clusterBytes - 1) / clusterBytes;
    std::vector<std::uint32_t> chain;
    const bool whole = first == 0 || FollowChain(first, node, chain);
    if (!isFolder && size == 0 && !chain.empty() && !CheckNotAListing(chain.front(), node)) return false;
    if (whole && (isFolder ? chain.empty() : chain.size() != needs)) {
      if (chain.size() < needs) {
        Report({.problem = FatxProblem::ChainTooShort, .expected = needs, .found = chain.size()}, node);
      } else {
        Report({.problem = FatxProblem::ChainTooLong, .expected = needs, .found = chain.size(),
                .heldBytes = (chain.size() - needs) * clusterBytes},
               node);
      }
    }
    // Later lookups need only the owners of clusters and the folders among them.
    if (chain.empty()) {
      nodes_.pop_back();
    } else if (isFolder) {
      folders_.push_back({node, chain});
      directories_.Queue(node, std::move(chain));
    }
    return true;
  }

  // An empty file that owns a cluster is a remark, unless that cluster holds a
  // folder's listing: then it is a folder whose folder bit was lost, and its
  // contents would read as lost clusters that a repair frees. False when the read fails.
  bool CheckNotAListing(std::uint32_t cluster, std::uint32_t node) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Geometry().clusterBytes));
    walk_.outcome = source_.ReadAt(Geometry().ClusterOffset(cluster), bytes);
    if (!walk_.outcome.ok()) return false;
    if (KindOfListing(bytes, Geometry().lastCluster) == FatxRootKind::Listing) {
      Report({.problem = FatxProblem::FolderAsFile, .cluster = cluster}, node);
    }
    return true;
  }

  // Every allocated cluster must have been reached; entries past the last usable cluster must be free.
  void CheckTable() {
    std::vector<std::uint32_t> lost;
    for (std::uint32_t cluster = 1; cluster <= Geometry().lastCluster; ++cluster) {
      const std::uint32_t entry = table_.At(cluster);
      if (owner_[cluster] != 0) continue;
      if (entry == table_.Values().free) {
        ++walk_.freeClusters;
      } else if (entry != table_.Values().badCluster) {
        lost.push_back(cluster);
      }
    }
    if (!lost.empty() && !ReportLost(lost)) return;
    FatxFinding past{.problem = FatxProblem::EntryPastLastCluster, .count = 0, .expected = Geometry().lastCluster};
    for (std::size_t index = std::size_t{Geometry().lastCluster} + 1; index < table_.Entries(); ++index) {
      const auto cluster = static_cast<std::uint32_t>(index);
      if (table_.At(cluster) != table_.Values().free && past.count++ == 0) past.cluster = cluster;
    }
    if (past.count > 0) Report(past);
  }

  // What the lost clusters were. An interrupted change of this program leaves
  // data written under no entry yet, or a removed entry's chains not yet freed:
  // those are LostClusters, which a repair frees. A lost chain that holds a
  // folder's listing (a root the header no longer names, a folder hidden
  // behind an early end of its parent's listing) or that entries after the end
  // of a listing still name is damage, with every chain it names: a one-byte
  // fix brings it back, a repair would lose it. False when a read fails.
  bool ReportLost(const std::vector<std::uint32_t>& lost) {
    const FatxEntryValues& values = table_.Values();
    LostChains chains;  // by first cluster
    std::vector<bool> isLost(table_.Entries(), false);
    for (const std::uint32_t cluster : lost) isLost[cluster] = true;
    std::vector<bool> followed(table_.Entries(), false);
    for (const std::uint32_t cluster : lost) {
      const std::uint32_t next = table_.At(cluster);
      if (next < values.firstSpecial && next < isLost.size() && isLost[next]) followed[next] = true;
    }
    for (const std::uint32_t cluster : lost) {
      if (followed[cluster]) continue;
      LostChain& chain = chains[cluster];
      for (std::uint32_t at = cluster; at < isLost.size() && isLost[at] && chain.clusters < lost.size();) {
        ++chain.clusters;
        const std::uint32_t next = table_.At(at);
        if (next >= values.firstSpecial) break;
        at = next;
      }
    }
    // Which chains entries of the reached folders name: deleted entries (a
    // removal's), and entries after the end of a listing.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden;  // first cluster, the folder's node
    std::vector<std::uint32_t> removed;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Geometry().clusterBytes));
    for (const auto& [node, clusters] : folders_) {
      bool ended = false;
      for (const std::uint32_t cluster : clusters) {
        walk_.outcome = source_.ReadAt(Geometry().ClusterOffset(cluster), bytes);
        if (!walk_.outcome.ok()) return false;
        ForEachNamed(bytes, chains, [&](std::uint32_t first, FatxSlotKind kind, std::size_t) {
          if (kind == FatxSlotKind::Deleted) {
            removed.push_back(first);
          } else if (ended) {
            hidden.emplace_back(first, node);
          }
        }, &ended);
      }
    }
    // Every lost chain's first cluster is read: does it hold a listing, and which chains does it name?
    std::size_t read = 0;
    for (auto& [first, chain] : chains) {
      if (read++ >= kMaxLostChainsRead) break;
      walk_.outcome = source_.ReadAt(Geometry().ClusterOffset(first), bytes);
      if (!walk_.outcome.ok()) return false;
      chain.listing = HoldsListing(bytes);
      if (!chain.listing) continue;
      bool ended = false;
      ForEachNamed(bytes, chains, [&](std::uint32_t named, FatxSlotKind, std::size_t) {
        if (named != first) chain.names.push_back(named);
      }, &ended);
    }
    // A removal's chains and what their listings name are what a cut leaves.
    for (const std::uint32_t first : removed) Mark(chains, first, Cause::Removed);
    for (const auto& [first, node] : hidden) {
      const std::uint32_t clusters = Mark(chains, first, Cause::Hidden);
      if (clusters > 0) Report({.problem = FatxProblem::LostHiddenEntry, .cluster = first, .count = clusters}, node);
    }
    // Each lost folder is reported once, from the top of what it holds.
    std::set<std::uint32_t> namedByListing;
    for (const auto& [first, chain] : chains) {
      if (chain.listing) namedByListing.insert(chain.names.begin(), chain.names.end());
    }
    std::vector<std::uint32_t> tops;
    for (const bool named : {false, true}) {  // then listings that only name each other
      for (const auto& [first, chain] : chains) {
        if (chain.listing && chain.cause == Cause::None && namedByListing.count(first) == (named ? 1u : 0u)) {
          tops.push_back(first);
        }
      }
    }
    for (const std::uint32_t first : tops) {
      if (chains[first].cause != Cause::None) continue;
      Report({.problem = FatxProblem::LostFolder, .cluster = first, .count = Mark(chains, first, Cause::Folder)});
    }
    std::vector<bool> held(table_.Entries(), false);  // in a chain that is damage
    for (const auto& [first, chain] : chains) {
      if (chain.cause != Cause::Hidden && chain.cause != Cause::Folder) continue;
      std::uint32_t at = first;
      for (std::uint32_t i = 0; i < chain.clusters; ++i, at = table_.At(at)) held[at] = true;
    }
    FatxFinding plain{.problem = FatxProblem::LostClusters, .count = 0};
    for (const std::uint32_t cluster : lost) {
      if (!held[cluster] && plain.count++ == 0) plain.cluster = cluster;
    }
    if (plain.count > 0) Report(plain);
    return true;
  }

  enum class Cause { None, Removed, Hidden, Folder };
  struct LostChain {
    std::uint32_t clusters = 0;
    bool listing = false;
    std::vector<std::uint32_t> names;  // the lost chains its listing's entries name
    Cause cause = Cause::None;
  };
  using LostChains = std::map<std::uint32_t, LostChain>;
  // A volume with more lost chains than this is read no further: the rest count as lost clusters.
  static constexpr std::size_t kMaxLostChainsRead = 16384;

  // Does a lost chain's first cluster hold a folder's listing? Every slot up to
  // the end of the listing an entry as a FATX writer leaves one, at least one
  // in use, with a sane name and a first cluster the table has allocated: file
  // data almost never passes, a folder cut off does.
  bool HoldsListing(std::span<const std::uint8_t> cluster) const {
    bool inUse = false;
    for (std::size_t at = 0; at + kFatxDirectoryEntryBytes <= cluster.size(); at += kFatxDirectoryEntryBytes) {
      const FatxEntrySpan slot(&cluster[at], kFatxDirectoryEntryBytes);
      const FatxSlotKind kind = KindOfSlot(slot[0]);
      if (kind == FatxSlotKind::End) break;
      if (kind == FatxSlotKind::Unusable || !IsWellFormedEntry(slot, Geometry().lastCluster)) return false;
      if (kind == FatxSlotKind::Deleted) continue;
      const FatxEntry entry = DecodeEntry(slot);
      if (!IsSaneName(entry.name)) return false;
      if (entry.firstCluster != 0 && table_.At(entry.firstCluster) == table_.Values().free) return false;
      inUse = true;
    }
    return inUse;
  }

  // Calls `named` for each slot of `cluster` that names a lost chain: deleted
  // ones, in-use ones whose entry is well formed, and slots that end the
  // listing over an entry's bytes. Sets `ended` at the end of the listing.
  template <typename Named>
  void ForEachNamed(std::span<const std::uint8_t> cluster, const LostChains& chains, Named named, bool* ended) const {
    for (std::size_t at = 0; at + kFatxDirectoryEntryBytes <= cluster.size(); at += kFatxDirectoryEntryBytes) {
      const FatxEntrySpan slot(&cluster[at], kFatxDirectoryEntryBytes);
      const FatxSlotKind kind = KindOfSlot(slot[0]);
      const std::uint32_t first = DecodeEntry(slot).firstCluster;
      if (kind == FatxSlotKind::End) {
        // An entry whose length byte was set to 0 still names its chain.
        *ended = true;
        if (first != 0 && chains.count(first)) named(first, kind, at);
        continue;
      }
      if (kind == FatxSlotKind::Unusable || !IsWellFormedEntry(slot, Geometry().lastCluster)) continue;
      if (first != 0 && chains.count(first)) named(first, kind, at);
    }
  }

  // Gives the chain from `first`, and those its listing names that have no
  // cause yet, `cause`; the clusters so marked. A chain marked before keeps its cause,
  // except that a hidden entry's name outweighs a removal's.
  std::uint32_t Mark(LostChains& chains, std::uint32_t first, Cause cause) {
    std::uint32_t clusters = 0;
    std::vector<std::uint32_t> pending{first};
    while (!pending.empty()) {
      const std::uint32_t at = pending.back();
      pending.pop_back();
      const auto chain = chains.find(at);
      if (chain == chains.end()) continue;
      const bool outweighs = cause == Cause::Hidden && chain->second.cause == Cause::Removed;
      if (chain->second.cause != Cause::None && !outweighs) continue;
      chain->second.cause = cause;
      clusters += chain->second.clusters;
      pending.insert(pending.end(), chain->second.names.begin(), chain->second.names.end());
    }
    return clusters;
  }

  ByteSource& source_;
  FatxHeader header_;
  std::vector<std::uint32_t> owner_;  // per cluster: 1 + the node whose chain reached it; 0 none
  std::vector<Node> nodes_;           // node 0 is the root
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> folders_;  // each folder reached: node, chain
  FatxDirectoryWalk directories_;
  FatxWalk walk_;
  FatxTable& table_ = walk_.table;  // read once, handed on with the walk
};

}  // namespace

FatxWalk WalkFatx(ByteSource& source, const FatxHeader& header, const FatxGeometry& geometry) {
  return Walker(source, header, geometry).Run();
}

}  // namespace kallowen
