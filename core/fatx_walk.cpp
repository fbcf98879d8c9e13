/*
 * Walks a FATX volume under one assumed table length and reports what does not add up. Walker
 * loads the whole allocation table, claims the root's chain, then reads folders from a pending
 * list; each entry's chain is claimed in turn and subfolders join the list. The owner recorded for
 * every claimed cluster exposes cross-links during the walk and lost clusters after it. Faults add
 * to a weight, by which the caller compares one table length with another.
 */
#include "core/fatx_walk.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/fatx_format.h"

namespace kallowen {
namespace {

constexpr std::size_t kEntryBytes = 64;
constexpr std::uint8_t kMaxNameLength = 42;
constexpr std::uint8_t kDeletedEntry = 0xE5;
constexpr std::uint8_t kDirectoryAttribute = 0x10;
// 16-bit table entries: every table of the four layouts has fewer than 0xFFF0 entries.
constexpr std::uint32_t kFreeEntry = 0x0000;
constexpr std::uint32_t kFirstSpecialEntry = 0xFFF0;
constexpr std::uint32_t kBadClusterEntry = 0xFFF7;
constexpr std::uint32_t kMediaEntry = 0xFFF8;
constexpr std::uint32_t kEndOfChain = 0xFFFF;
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

class Walker {
 public:
  // Expects a root cluster of at least 1, a cluster size above 0 and a source that holds header,
  // table and one cluster; the subtractions below rely on it.
  Walker(ByteSource& source, const FatxHeader& header, std::uint64_t clusterBytes, std::uint64_t tableBytes)
      : source_(source), header_(header), clusterBytes_(clusterBytes) {
    walk_.tableBytes = tableBytes;
    walk_.rootOffset = kFatxHeaderBytes + tableBytes + (std::uint64_t{header.rootCluster} - 1) * clusterBytes;
    const std::uint64_t entries = tableBytes / 2;
    const std::uint64_t dataClusters = (source.SizeBytes() - kFatxHeaderBytes - tableBytes) / clusterBytes;
    // Entry 0 stands for no cluster, so a table of 2048 entries reaches cluster 2047. If the
    // medium has room for only 1000 clusters, the last is 1000.
    walk_.lastCluster = static_cast<std::uint32_t>(std::min(entries - 1, dataClusters));
  }

  FatxWalk Run() {
    if (!ReadTable()) return walk_;
    if (table_[0] != kMediaEntry) Report({.problem = FatxProblem::BadMediaEntry, .found = table_[0]});
    // Must be the first node: PathOf stops at index 0, and the root's chain is claimed for node 0
    // below.
    nodes_.push_back({kNoNode, {}});  // the root
    std::vector<std::uint32_t> rootChain;
    // The return value is not needed: a fault is already reported, and the clusters claimed before
    // it are still read.
    FollowChain(header_.rootCluster, 0, rootChain);
    pending_.push_back({0, std::move(rootChain)});
    while (!pending_.empty() && walk_.outcome.ok()) {
      // Moved out before the pop because ReadFolder adds to pending_, which could move its
      // elements. The explicit list also keeps deep trees off the call stack.
      Folder folder = std::move(pending_.back());
      pending_.pop_back();
      ReadFolder(folder);
    }
    // Only after a full walk, since clusters of unread folders would otherwise count as lost.
    if (walk_.outcome.ok()) CheckTable();
    return walk_;
  }

 private:
  struct Node {
    std::uint32_t parent;  // kNoNode for the root
    std::string name;
  };
  struct Folder {
    std::uint32_t node;
    std::vector<std::uint32_t> chain;
  };

  bool ReadTable() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(walk_.tableBytes));
    walk_.outcome = source_.ReadAt(kFatxHeaderBytes, bytes);
    if (!walk_.outcome.ok()) return false;
    table_.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < table_.size(); ++i) {
      table_[i] = static_cast<std::uint32_t>(bytes[2 * i]) | static_cast<std::uint32_t>(bytes[2 * i + 1]) << 8;
    }
    owner_.assign(table_.size(), 0);
    return true;
  }

  // Climbs the parent links, then joins the names in reverse. The climb ends because a parent is
  // added before its children.
  std::string PathOf(std::uint32_t node) const {
    if (node == 0) return "/";
    std::vector<std::uint32_t> lineage;
    for (; node != 0; node = nodes_[node].parent) lineage.push_back(node);
    std::string path;
    for (auto it = lineage.rbegin(); it != lineage.rend(); ++it) path += "/" + nodes_[*it].name;
    return path;
  }

  // Keeps the finding while there is room; its paths are only spelled out then.
  void Report(FatxFinding finding, std::uint32_t node = kNoNode, std::uint32_t otherNode = kNoNode) {
    // Weighed before the cap applies, so dropped findings still count when layouts are compared.
    // One LostClusters finding with a count of 300 weighs 300.
    walk_.weight += finding.count;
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
      // Tested before the number is used as an index, as it comes from the medium.
      if (cluster == 0 || cluster > walk_.lastCluster) {
        Report({.problem = FatxProblem::ChainPastLastCluster, .cluster = cluster, .expected = walk_.lastCluster},
               node);
        return false;
      }
      // This also ends loops: in 5, 6, 5 the second 5 is already owned, by the same node. Each
      // pass claims a new cluster, so the chain cannot run on forever.
      if (owner_[cluster] != 0) {
        Report({.problem = FatxProblem::CrossLinked, .cluster = cluster}, node, owner_[cluster] - 1);
        return false;
      }
      // Stored plus one, so that the root's 0 differs from unclaimed.
      owner_[cluster] = node + 1;
      chain.push_back(cluster);
      ++walk_.usedClusters;
      const std::uint32_t next = table_[cluster];
      if (next == kEndOfChain) return true;
      // The cluster stays claimed and counted as used, so CheckTable does not count it as free
      // too.
      if (next == kFreeEntry) {
        Report({.problem = FatxProblem::ChainIntoFreeCluster, .cluster = cluster}, node);
        return false;
      }
      // End of chain is tested earlier because 0xFFFF also lies in this range.
      if (next >= kFirstSpecialEntry) {
        Report({.problem = FatxProblem::ChainBadEntry, .cluster = cluster, .found = next}, node);
        return false;
      }
      cluster = next;
    }
  }

  // Reads the folder's entries up to the first end marker, queueing its subfolders.
  void ReadFolder(const Folder& folder) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(clusterBytes_));
    for (const std::uint32_t cluster : folder.chain) {
      const std::uint64_t offset = kFatxHeaderBytes + walk_.tableBytes + (std::uint64_t{cluster} - 1) * clusterBytes_;
      walk_.outcome = source_.ReadAt(offset, bytes);
      if (!walk_.outcome.ok()) return;
      for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
        const std::uint8_t* entry = bytes.data() + at;
        const std::uint8_t nameLength = entry[0];
        // Ends the whole folder, not just this cluster; later clusters of its chain are not read.
        if (nameLength == 0x00 || nameLength == 0xFF) return;
        // Has to come before the length test, as 0xE5 is above 42.
        if (nameLength == kDeletedEntry) continue;
        if (nameLength > kMaxNameLength) {
          Report({.problem = FatxProblem::BadEntryLength, .cluster = cluster, .found = nameLength}, folder.node);
          continue;
        }
        ReadEntry(folder.node, entry);
      }
    }
  }

  // The caller has checked that the length byte is 1 to 42, so the name ends before the first
  // cluster at offset 44.
  void ReadEntry(std::uint32_t parent, const std::uint8_t* entry) {
    const bool isFolder = (entry[1] & kDirectoryAttribute) != 0;
    const std::uint32_t first = ReadLe32(entry + 44);
    const std::uint64_t size = ReadLe32(entry + 48);
    const auto node = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({parent, std::string(reinterpret_cast<const char*>(entry + 2), entry[0])});
    if (!IsSaneName(nodes_.back().name)) Report({.problem = FatxProblem::BadName}, node);
    if (isFolder) {
      ++walk_.folders;
    } else {
      ++walk_.files;
    }

    // A folder takes at least one cluster; a file as many as its size fills.
    const std::uint64_t needs = isFolder ? 1 : (size + clusterBytes_ - 1) / clusterBytes_;
    std::vector<std::uint32_t> chain;
    // A first cluster of 0 means no chain, which is right for an empty file; a file with a size or
    // a folder then counts as too short.
    const bool whole = first == 0 || FollowChain(first, node, chain);
    // A chain that stopped at a fault is not measured, so one fault is not reported twice. With
    // 16384-byte clusters, a 20000-byte file needs exactly 2; a folder may have any length above
    // 0.
    if (whole && (isFolder ? chain.empty() : chain.size() != needs)) {
      const FatxProblem problem = chain.size() < needs ? FatxProblem::ChainTooShort : FatxProblem::ChainTooLong;
      Report({.problem = problem, .expected = needs, .found = chain.size()}, node);
    }
    // Later lookups need only the owners of clusters and the folders among them.
    if (chain.empty()) {
      // No cluster names this node as owner and no child has it as parent, so its index can be
      // used again.
      nodes_.pop_back();
    } else if (isFolder) {
      // A folder whose chain broke off is queued too, with the clusters reached before the fault.
      pending_.push_back({node, std::move(chain)});
    }
  }

  // Every allocated cluster must have been reached; entries past the last usable cluster must be free.
  void CheckTable() {
    // The count starts at 0 instead of the field's default of 1, because it is raised for each
    // cluster found.
    FatxFinding lost{.problem = FatxProblem::LostClusters, .count = 0};
    for (std::uint32_t cluster = 1; cluster <= walk_.lastCluster; ++cluster) {
      const std::uint32_t entry = table_[cluster];
      if (owner_[cluster] != 0) continue;
      if (entry == kFreeEntry) {
        ++walk_.freeClusters;
      } else if (entry != kBadClusterEntry) {
        // Clusters marked bad are neither free nor lost. All others land in one finding, which
        // keeps the first cluster's number.
        if (lost.count++ == 0) lost.cluster = cluster;
      }
    }
    if (lost.count > 0) Report(lost);
    FatxFinding past{.problem = FatxProblem::EntryPastLastCluster, .count = 0, .expected = walk_.lastCluster};
    // These entries exist when the table is longer than the medium's clusters need.
    for (std::size_t index = std::size_t{walk_.lastCluster} + 1; index < table_.size(); ++index) {
      if (table_[index] != kFreeEntry && past.count++ == 0) past.cluster = static_cast<std::uint32_t>(index);
    }
    if (past.count > 0) Report(past);
  }

  ByteSource& source_;
  FatxHeader header_;
  std::uint64_t clusterBytes_;
  std::vector<std::uint32_t> table_;
  std::vector<std::uint32_t> owner_;  // per cluster: 1 + the node whose chain reached it; 0 none
  std::vector<Node> nodes_;           // node 0 is the root
  // Folders whose chains are claimed but whose entries are not yet read.
  std::vector<Folder> pending_;
  FatxWalk walk_;
};

}  // namespace

// A new Walker for each call, so trials of different table lengths share no owners or findings.
FatxWalk WalkFatx(ByteSource& source, const FatxHeader& header, std::uint64_t clusterBytes,
                  std::uint64_t tableBytes) {
  return Walker(source, header, clusterBytes, tableBytes).Run();
}

}  // namespace kallowen
