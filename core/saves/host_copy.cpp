// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/host_copy.h"

#include <map>

#include "core/fatx/path.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace {

// A host file read front to back, as the volume reads a file's content.
class HostFile final : public ByteSource {
 public:
  Outcome Open(const std::string& path, bool followLink) {
    if (Outcome outcome = file_.OpenRegular(path, followLink); !outcome.ok()) return outcome;
    file_.StreamKind(sizeBytes_);
    return Outcome::Success();
  }
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset != position_) return Outcome::Failure(Status::SeekFailed, file_.Path());
    std::uint64_t got = 0;
    if (Outcome outcome = file_.Read(into.data(), into.size(), got); !outcome.ok()) return outcome;
    position_ += got;
    // Shorter than when it was measured: someone is changing it.
    if (got < into.size()) return Outcome::Failure(Status::SourceChanged, file_.Path());
    return Outcome::Success();
  }

 private:
  StdioFile file_;
  std::uint64_t sizeBytes_ = 0;
  std::uint64_t position_ = 0;
};

// Counts content bytes as the volume reads them.
class CountingSource final : public ByteSource {
 public:
  CountingSource(std::unique_ptr<ByteSource> inner, const CopyProgress& progress, std::uint64_t& done,
                 std::uint64_t total)
      : inner_(std::move(inner)), progress_(progress), done_(done), total_(total) {}
  std::uint64_t SizeBytes() const override { return inner_->SizeBytes(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Outcome read = inner_->ReadAt(offset, into);
    if (read.ok()) {
      done_ += into.size();
      if (progress_) progress_(done_, total_);
    }
    return read;
  }

 private:
  std::unique_ptr<ByteSource> inner_;
  const CopyProgress& progress_;
  std::uint64_t& done_;
  std::uint64_t total_;
};

// What a copy puts into one folder: its files and the folders it makes
// there, in the plan's order.
struct FolderBatch {
  std::string folder;
  std::vector<const CopyItem*> items;
};

// The items grouped by the folder they go into, in the order the plan first
// names each folder: as the plan lists a folder before what it holds, the
// batch that makes a folder comes before the batch that fills it.
std::vector<FolderBatch> BatchesByFolder(const std::vector<CopyItem>& items) {
  std::vector<FolderBatch> batches;
  std::map<std::string, std::size_t> index;
  for (const CopyItem& item : items) {
    if (item.isFolder && item.exists) continue;
    const std::string folder = FatxParentOf(NormalizedFatxPath(item.volumePath));
    const auto [at, added] = index.emplace(folder, batches.size());
    if (added) batches.push_back({folder, {}});
    batches[at->second].items.push_back(&item);
  }
  return batches;
}

}  // namespace

std::uint8_t FatxFileAttributesOf(std::string_view path) {
  std::string name(path.substr(path.rfind('/') + 1));
  for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return name.ends_with(".xbx") ? kFatxHidden | kFatxSystem : kFatxArchive;
}

Outcome CopyPlanned(FatxVolume& volume, const std::vector<CopyItem>& items, const OpenCopyContent& open,
                    const CopyProgress& progress, CopyCounts& counts, const StopBefore& stopBefore) {
  counts = {};
  std::uint64_t total = 0;
  for (const CopyItem& item : items) total += item.isFolder ? 0 : item.sizeBytes;
  std::uint64_t done = 0;
  // One batch per folder: the volume flushes each step of a batch once for
  // all it holds.
  for (const FolderBatch& batch : BatchesByFolder(items)) {
    if (stopBefore && stopBefore(batch.folder)) return Outcome::Failure(Status::Stopped, batch.folder);
    std::vector<FatxNewEntry> entries;
    entries.reserve(batch.items.size());
    for (const CopyItem* item : batch.items) {
      const std::string path = NormalizedFatxPath(item->volumePath);
      entries.push_back({path.substr(path.rfind('/') + 1), item->isFolder ? 0 : item->sizeBytes,
                         {item->attributes, FatxTimes::AllAt(item->stamp)}, item->exists, item->isFolder});
    }
    const FatxOpenContent openCounted = [&](std::size_t index, std::unique_ptr<ByteSource>& content) {
      std::unique_ptr<ByteSource> inner;
      if (Outcome opened = open(*batch.items[index], inner); !opened.ok()) return opened;
      content = std::make_unique<CountingSource>(std::move(inner), progress, done, total);
      return Outcome::Success();
    };
    if (Outcome put = volume.PutEntries(batch.folder, entries, openCounted); !put.ok()) return put;
    for (const CopyItem* item : batch.items) {
      counts.written.push_back(item);
      if (item->isFolder) {
        ++counts.folders;
        continue;
      }
      ++counts.files;
      if (item->exists) ++counts.replaced;
      counts.bytes += item->sizeBytes;
    }
  }
  return Outcome::Success();
}

void AddHostTreeItems(const std::vector<HostNode>& tree, std::string_view at, std::vector<CopyItem>& items,
                      std::vector<const HostNode*>& nodes) {
  const std::string top = NormalizedFatxPath(at);
  for (const HostNode& node : tree) {
    CopyItem item;
    item.volumePath = node.relative.empty() ? top : JoinFatxPath(top, node.relative);
    item.where = item.volumePath;
    item.isFolder = node.isFolder;
    item.sizeBytes = node.sizeBytes;
    item.stamp = node.modified;
    item.attributes = FatxFileAttributesOf(item.volumePath);
    item.source = nodes.size();
    nodes.push_back(&node);
    items.push_back(std::move(item));
  }
}

Outcome OpenHostFile(const std::string& path, bool followLink, std::uint64_t sizeBytes,
                     std::unique_ptr<ByteSource>& content) {
  auto file = std::make_unique<HostFile>();
  if (Outcome opened = file->Open(path, followLink); !opened.ok()) return opened;
  if (file->SizeBytes() != sizeBytes) return Outcome::Failure(Status::SourceChanged, path);
  content = std::move(file);
  return Outcome::Success();
}

OpenCopyContent HostTreeContent(const std::vector<const HostNode*>& nodes) {
  return [&nodes](const CopyItem& item, std::unique_ptr<ByteSource>& content) {
    // Found again through the folders the listing held: a link swapped in since is refused.
    return OpenHostNode(*nodes[item.source], content);
  };
}

Outcome MakeFolders(FatxVolume& volume, std::string_view path, const FatxTimes& times) {
  std::string at;
  for (const std::string_view name : FatxPathNames(path)) {
    at = JoinFatxPath(at.empty() ? "/" : at, name);
    FatxEntry entry;
    const Outcome there = volume.Stat(at, entry);
    if (there.ok() && !entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, at);
    if (there.ok()) continue;
    if (Outcome outcome = volume.MakeFolder(at, times); !outcome.ok()) return outcome;
  }
  return Outcome::Success();
}

}  // namespace kallowen
