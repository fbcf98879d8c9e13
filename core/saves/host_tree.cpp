// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/host_tree.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/fatx/volume.h"
#include "core/fatx_time_host.h"
#include "core/host_path.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;

// A regular file's node. An empty one is read a byte of: /proc's files say 0
// and have content, which a copy by the announced length would lose.
Outcome FileNode(const fs::path& path, bool isTop, HostNode& node) {
  std::error_code error;
  node.sizeBytes = fs::file_size(path, error);
  if (error) return Outcome::Failure(Status::ReadFailed, node.path, error.value());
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
  const fs::path root = HostPath(top);
  std::error_code error;
  const fs::file_status status = fs::status(root, error);
  if (!fs::exists(status)) {
    return Outcome::Failure(Status::OpenFailed, top, error && error.value() != 0 ? error.value() : ENOENT);
  }
  HostNode head{top, {}, fs::is_directory(status), 0, ModifiedStampOf(root)};
  if (!head.isFolder) {
    if (!fs::is_regular_file(status)) return Outcome::Failure(Status::SpecialFile, top);
    if (Outcome file = FileNode(root, true, head); !file.ok()) return file;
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
      const fs::path host = HostPath(node.path);
      node.modified = ModifiedStampOf(host);
      if (node.isFolder) {
        folders.emplace_back(node.path, node.relative);
      } else if (Outcome file = FileNode(host, false, node); !file.ok()) {
        return file;
      }
      nodes.push_back(std::move(node));
    }
  }
  return Outcome::Success();
}

}  // namespace kallowen
