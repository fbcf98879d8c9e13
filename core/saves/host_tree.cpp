// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/host_tree.h"

#include <algorithm>

#include "core/fatx/volume.h"
#include "core/fatx_time_host.h"
#include "core/host_path.h"
#include "core/saves/host_copy.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace {

HostOpenHook openHook = nullptr;

// An opened host file read front to back, as the volume reads a file's content.
class OpenedHostFile final : public ByteSource {
 public:
  OpenedHostFile(std::unique_ptr<StdioFile> file, std::uint64_t sizeBytes) : file_(std::move(file)), sizeBytes_(sizeBytes) {}
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset != position_) return Outcome::Failure(Status::SeekFailed, file_->Path());
    std::uint64_t got = 0;
    if (Outcome outcome = file_->Read(into.data(), into.size(), got); !outcome.ok()) return outcome;
    position_ += got;
    // Shorter than when it was measured: someone is changing it.
    if (got < into.size()) return Outcome::Failure(Status::SourceChanged, file_->Path());
    return Outcome::Success();
  }

 private:
  std::unique_ptr<StdioFile> file_;
  std::uint64_t sizeBytes_ = 0;
  std::uint64_t position_ = 0;
};

// An empty file is read a byte of: /proc's files say 0 and have content,
// which a copy by the announced length would lose. One that says more than 0
// once read grew meanwhile: written to as it was listed, not made up.
Outcome ProbeEmpty(StdioFile& file, const std::string& path) {
  std::uint8_t probe = 0;
  std::uint64_t got = 0;
  if (Outcome read = file.Read(&probe, 1, got); !read.ok()) return read;
  if (got == 0) return Outcome::Success();
  std::uint64_t now = 0;
  if (file.StreamKind(now) == StdioFile::Kind::Regular && now != 0) return Outcome::Failure(Status::SourceChanged, path);
  return Outcome::Failure(Status::LengthUnknown, path);
}

Outcome TopFileNode(const HostFacts& facts, HostNode& node) {
  node.sizeBytes = facts.sizeBytes;
  if (node.sizeBytes != 0) return Outcome::Success();
  StdioFile file;
  if (Outcome open = file.OpenRegular(node.path, true); !open.ok()) return open;
  return ProbeEmpty(file, node.path);
}

}  // namespace

void SetHostOpenHookForTesting(HostOpenHook hook) { openHook = hook; }

Outcome ListHostTree(const std::string& top, std::vector<HostNode>& nodes) {
  nodes.clear();
  const HostFacts facts = HostFactsOf(top);
  if (facts.kind == HostFacts::Kind::Missing) return facts.missing;
  HostNode head{top, {}, facts.kind == HostFacts::Kind::Folder, 0, ModifiedStampOf(HostPath(top)), {}, {}};
  if (!head.isFolder) {
    if (facts.kind != HostFacts::Kind::File) return Outcome::Failure(Status::SpecialFile, top);
    if (Outcome file = TopFileNode(facts, head); !file.ok()) return file;
    head.files = std::make_shared<HostTreeFiles>(top, nullptr);
    nodes.push_back(std::move(head));
    return Outcome::Success();
  }
  std::shared_ptr<HostFolder> topFolder;
  if (Outcome opened = HostFolder::OpenTop(top, topFolder); !opened.ok()) return opened;
  head.id = topFolder->Id();
  auto files = std::make_shared<HostTreeFiles>(top, topFolder);
  files->Listed("", head.id);
  head.files = files;
  nodes.push_back(std::move(head));

  // Folder by folder in the order they were found: a parent is always listed
  // before what it holds. Each folder is opened inside the one above it, so
  // what is listed is what the folder held, whatever its path names meanwhile.
  // Only the folder being listed (and on Windows those above it) is open:
  // a folder waiting its turn is found again from the top, the very one seen.
  std::vector<std::string> folders{""};
  for (std::size_t next = 0; next < folders.size(); ++next) {
    const std::string relative = folders[next];
    std::shared_ptr<HostFolder> folder;
    if (Outcome found = files->Folder(relative, folder); !found.ok()) return found;
    std::vector<HostEntry> entries;
    if (Outcome listed = folder->List(entries); !listed.ok()) return listed;
    std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
    for (const HostEntry& entry : entries) {
      HostNode node;
      node.path = HostPathBelow(folder->Path(), entry.name);
      node.relative = (relative.empty() ? "" : relative + "/") + entry.name;
      node.files = files;
      if (node.relative.size() > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, node.path);
      if (entry.kind == HostFolderEntry::Kind::Link) return Outcome::Failure(Status::SymbolicLink, node.path);
      node.isFolder = entry.kind == HostFolderEntry::Kind::Folder;
      if (!node.isFolder && entry.kind != HostFolderEntry::Kind::File) {
        return Outcome::Failure(Status::SpecialFile, node.path);
      }
      node.modified = entry.modified;
      if (node.isFolder) {
        std::shared_ptr<HostFolder> child;
        if (Outcome opened = folder->OpenFolder(entry.name, child); !opened.ok()) return opened;
        node.id = child->Id();
        files->Listed(node.relative, node.id);
        folders.push_back(node.relative);
      } else {
        node.sizeBytes = entry.sizeBytes;
        node.id = entry.id;
        if (node.sizeBytes == 0) {
          if (openHook != nullptr) openHook(node);
          StdioFile file;
          HostEntry opened;
          if (Outcome open = folder->OpenFile(entry.name, file, opened); !open.ok()) return open;
          node.id = opened.id;
          if (Outcome probed = ProbeEmpty(file, node.path); !probed.ok()) return probed;
        }
      }
      nodes.push_back(std::move(node));
    }
  }
  return Outcome::Success();
}

Outcome HostTreeFiles::Folder(const std::string& relative, std::shared_ptr<HostFolder>& folder) {
  if (relative.empty()) {
    folder = top_folder_;
    return Outcome::Success();
  }
  if (last_folder_ && last_ == relative) {
    folder = last_folder_;
    return Outcome::Success();
  }
  // From the top down, each folder by name inside the one above, each the very one listed.
  std::shared_ptr<HostFolder> at = top_folder_;
  std::string walked;
  for (std::size_t from = 0; from <= relative.size();) {
    std::size_t end = relative.find('/', from);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(from, end - from);
    walked = walked.empty() ? name : walked + "/" + name;
    std::shared_ptr<HostFolder> child;
    if (Outcome opened = at->OpenFolder(name, child); !opened.ok()) return opened;
    const auto listed = ids_.find(walked);
    if (listed == ids_.end() || !(listed->second == child->Id())) {
      return Outcome::Failure(Status::SourceChanged, child->Path());
    }
    at = std::move(child);
    from = end + 1;
  }
  last_ = relative;
  last_folder_ = at;
  folder = std::move(at);
  return Outcome::Success();
}

Outcome HostTreeFiles::Open(const HostNode& node, std::unique_ptr<ByteSource>& content) {
  if (openHook != nullptr) openHook(node);
  if (!top_folder_) return OpenHostFile(node.path, true, node.sizeBytes, content);  // the tree is one file
  const std::size_t slash = node.relative.rfind('/');
  const std::string folderPath = slash == std::string::npos ? std::string{} : node.relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? node.relative : node.relative.substr(slash + 1);
  std::shared_ptr<HostFolder> folder;
  if (Outcome found = Folder(folderPath, folder); !found.ok()) return found;
  auto file = std::make_unique<StdioFile>();
  HostEntry facts;
  if (Outcome opened = folder->OpenFile(name, *file, facts); !opened.ok()) return opened;
  // A file's identity where the listing knew it (Windows' folder listing does not tell it).
  const bool otherFile = !(node.id == HostFileId{}) && !(facts.id == node.id);
  if (otherFile || facts.sizeBytes != node.sizeBytes) {
    return Outcome::Failure(Status::SourceChanged, node.path);
  }
  content = std::make_unique<OpenedHostFile>(std::move(file), node.sizeBytes);
  return Outcome::Success();
}

Outcome OpenHostNode(const HostNode& node, std::unique_ptr<ByteSource>& content) {
  if (!node.files) return OpenHostFile(node.path, node.relative.empty(), node.sizeBytes, content);
  return node.files->Open(node, content);
}

}  // namespace kallowen
