// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/host_tree.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/fatx/volume.h"
#include "core/fatx_time_host.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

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
  const fs::path root = fs::path(std::u8string(top.begin(), top.end()));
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
  // before what it holds.
  std::vector<std::pair<fs::path, std::string>> folders{{root, ""}};
  for (std::size_t next = 0; next < folders.size(); ++next) {
    const auto [folder, relative] = folders[next];
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
      entries.push_back(*walk);
    }
    if (error) return Outcome::Failure(Status::ReadFailed, Utf8Of(folder), error.value());
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
      HostNode node;
      node.path = Utf8Of(entry.path());
      node.relative = (relative.empty() ? "" : relative + "/") + Utf8Of(entry.path().filename());
      if (node.relative.size() > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, node.path);
      const fs::file_status own = entry.symlink_status(error);
      if (error) return Outcome::Failure(Status::ReadFailed, node.path, error.value());
      if (fs::is_symlink(own)) return Outcome::Failure(Status::SymbolicLink, node.path);
      node.isFolder = fs::is_directory(own);
      if (!node.isFolder && !fs::is_regular_file(own)) return Outcome::Failure(Status::SpecialFile, node.path);
      node.modified = ModifiedStampOf(entry.path());
      if (node.isFolder) {
        folders.emplace_back(entry.path(), node.relative);
      } else if (Outcome file = FileNode(entry.path(), false, node); !file.ok()) {
        return file;
      }
      nodes.push_back(std::move(node));
    }
  }
  return Outcome::Success();
}

}  // namespace kallowen
