// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/host_tree.h"

#include <algorithm>

#include "core/fatx/volume.h"
#include "core/fatx_time_host.h"
#include "core/host_path.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace {

// A regular file's node, its length as `facts` tell it. An empty one is read
// a byte of: /proc's files say 0 and have content, which a copy by the
// announced length would lose.
Outcome FileNode(const HostFacts& facts, bool isTop, HostNode& node) {
  node.sizeBytes = facts.sizeBytes;
  if (node.sizeBytes == 0) {
    StdioFile file;
    if (Outcome open = file.OpenRegular(node.path, isTop); !open.ok()) return open;
    std::uint8_t probe = 0;
    std::uint64_t got = 0;
    if (Outcome read = file.Read(&probe, 1, got); !read.ok()) return read;
    if (got != 0) return Outcome::Failure(Status::LengthUnknown, node.path);
  }
  return Outcome::Success();
}

}  // namespace

Outcome ListHostTree(const std::string& top, std::vector<HostNode>& nodes) {
  nodes.clear();
  const HostFacts facts = HostFactsOf(top);
  if (facts.kind == HostFacts::Kind::Missing) return facts.missing;
  HostNode head{top, {}, facts.kind == HostFacts::Kind::Folder, 0, ModifiedStampOf(HostPath(top))};
  if (!head.isFolder) {
    if (facts.kind != HostFacts::Kind::File) return Outcome::Failure(Status::SpecialFile, top);
    if (Outcome file = FileNode(facts, true, head); !file.ok()) return file;
    nodes.push_back(std::move(head));
    return Outcome::Success();
  }
  nodes.push_back(std::move(head));

  // Folder by folder in the order they were found: a parent is always listed
  // before what it holds. Each node's path is made below the root as typed,
  // and the host's form of it made from that: a deep one is long even where
  // its root is short.
  std::vector<std::pair<std::string, std::string>> folders{{top, ""}};
  for (std::size_t next = 0; next < folders.size(); ++next) {
    const auto [folder, relative] = folders[next];
    std::vector<HostFolderEntry> entries;
    if (Outcome listed = ListHostFolder(folder, entries); !listed.ok()) return listed;
    std::sort(entries.begin(), entries.end(),
              [](const HostFolderEntry& a, const HostFolderEntry& b) { return a.name < b.name; });
    for (const HostFolderEntry& entry : entries) {
      HostNode node;
      node.path = HostPathBelow(folder, entry.name);
      node.relative = (relative.empty() ? "" : relative + "/") + entry.name;
      if (node.relative.size() > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, node.path);
      if (entry.kind == HostFolderEntry::Kind::Link) return Outcome::Failure(Status::SymbolicLink, node.path);
      node.isFolder = entry.kind == HostFolderEntry::Kind::Folder;
      if (!node.isFolder && entry.kind != HostFolderEntry::Kind::File) {
        return Outcome::Failure(Status::SpecialFile, node.path);
      }
      node.modified = ModifiedStampOf(HostPath(node.path));
      if (node.isFolder) {
        folders.emplace_back(node.path, node.relative);
      } else {
        const HostFacts file = HostFactsOf(node.path);
        if (file.kind == HostFacts::Kind::Missing) {  // gone since the listing, or unreadable
          Outcome failed = file.missing;
          failed.status = Status::ReadFailed;
          return failed;
        }
        if (file.kind != HostFacts::Kind::File) return Outcome::Failure(Status::SpecialFile, node.path);
        if (Outcome read = FileNode(file, false, node); !read.ok()) return read;
      }
      nodes.push_back(std::move(node));
    }
  }
  return Outcome::Success();
}

}  // namespace kallowen
