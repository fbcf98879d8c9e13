// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>

#include "core/saves/copy_plan.h"
#include "core/saves/host_tree.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/zip/zip_file.h"
#include "core/zip/zip_reader.h"

namespace kallowen {
namespace {

// Where an item's content comes from: an archive's entry or a host file.
struct Source {
  const zip::ZipEntry* entry = nullptr;
  std::string file;
};

std::string Lowered(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

bool IsXbx(const std::string& path) { return Lowered(path).ends_with(".xbx"); }

// An archive's name as a path on the volume, or why it cannot be one. `name`
// uses '/' (or '\', as some Windows tools write); the UDATA/ level goes.
// Returns "" (and success) for what needs nothing: the UDATA folder itself.
Outcome VolumePathOf(std::string name, bool isFolder, const std::string& where, std::string& path) {
  path.clear();
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with('/') || (name.size() >= 2 && name[1] == ':')) return Outcome::Failure(Status::UnsafePath, where);
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(at, end - at);
    if (part == "..") return Outcome::Failure(Status::UnsafePath, where);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  if (!parts.empty() && Lowered(parts.front()) == "udata") {
    parts.erase(parts.begin());
    if (parts.empty()) return isFolder ? Outcome::Success() : Outcome::Failure(Status::NotASave, where);
  }
  if (parts.empty()) return Outcome::Success();  // "./"
  if (!IsTitleId(parts.front())) return Outcome::Failure(Status::NotASave, where);
  for (const std::string& part : parts) {
    if (!IsValidFatxName(part)) return Outcome::Failure(Status::BadName, where);
    path += "/" + part;
  }
  if (path.size() - 1 > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, where);
  return Outcome::Success();
}

// The items of a folder holding a save archive's tree; no link below it is followed.
Outcome ItemsOfFolder(const std::string& folder, std::vector<CopyItem>& items, std::vector<Source>& sources) {
  std::vector<HostNode> nodes;
  if (Outcome listed = ListHostTree(folder, nodes); !listed.ok()) return listed;
  if (nodes.empty() || !nodes.front().isFolder) return Outcome::Failure(Status::NotAByteStream, folder);
  for (const HostNode& node : nodes) {
    if (node.relative.empty()) continue;  // the archive's folder itself
    CopyItem item;
    item.where = node.path;
    item.isFolder = node.isFolder;
    item.sizeBytes = node.sizeBytes;
    item.stamp = node.modified;
    item.source = sources.size();
    if (Outcome path = VolumePathOf(node.relative, item.isFolder, item.where, item.volumePath); !path.ok()) return path;
    if (item.volumePath.empty()) continue;
    sources.push_back({nullptr, node.path});
    items.push_back(std::move(item));
  }
  return Outcome::Success();
}

Outcome ItemsOfZip(const zip::ZipReader& archive, std::vector<CopyItem>& items, std::vector<Source>& sources) {
  for (const zip::ZipEntry& entry : archive.Entries()) {
    CopyItem item;
    item.where = archive.Path() + ": " + entry.name;
    // A link's content is the path it points at: stored as a file, that text would be a save's data.
    if (entry.isLink) return Outcome::Failure(Status::SymbolicLink, item.where);
    item.isFolder = entry.isFolder;
    item.sizeBytes = entry.sizeBytes;
    item.stamp = zip::FatxStampFromDos(entry.stamp);
    item.source = sources.size();
    if (Outcome path = VolumePathOf(entry.name, entry.isFolder, item.where, item.volumePath); !path.ok()) return path;
    if (item.volumePath.empty()) continue;
    sources.push_back({&entry, {}});
    items.push_back(std::move(item));
  }
  return Outcome::Success();
}

// An archive entry's content as the volume reads it: once, front to back.
class EntrySource final : public ByteSource {
 public:
  EntrySource(const zip::ZipReader& archive, const zip::ZipEntry& entry) : reader_(archive, entry), size_(entry.sizeBytes) {}
  std::uint64_t SizeBytes() const override { return size_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset != next_) return Outcome::Failure(Status::SeekFailed, {});
    while (!into.empty()) {
      std::size_t got = 0;
      if (Outcome read = reader_.Read(into, got); !read.ok()) return read;
      if (got == 0) return Outcome::Failure(Status::ArchiveBroken, {});
      into = into.subspan(got);
      next_ += got;
    }
    return Outcome::Success();
  }

 private:
  zip::ZipEntryReader reader_;
  std::uint64_t size_;
  std::uint64_t next_ = 0;
};

// Counts content bytes as the volume reads them.
class CountingSource final : public ByteSource {
 public:
  CountingSource(ByteSource& inner, const SaveProgress& progress, std::uint64_t& done, std::uint64_t total)
      : inner_(inner), progress_(progress), done_(done), total_(total) {}
  std::uint64_t SizeBytes() const override { return inner_.SizeBytes(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Outcome read = inner_.ReadAt(offset, into);
    if (read.ok()) {
      done_ += into.size();
      if (progress_) progress_(done_, total_);
    }
    return read;
  }

 private:
  ByteSource& inner_;
  const SaveProgress& progress_;
  std::uint64_t& done_;
  std::uint64_t total_;
};

Outcome Import(FatxVolume& volume, std::vector<CopyItem>& items, const std::vector<Source>& sources,
               const zip::ZipReader* archive, const ImportOptions& options, ImportReport& report) {
  if (Outcome plan = PlanCopy(volume, items, options.replace, CopyOrder::FoldersFirst); !plan.ok()) return plan;
  std::uint64_t total = 0;
  for (const CopyItem& item : items) total += item.isFolder ? 0 : item.sizeBytes;
  // Every byte of the archive's data inflated and its CRC checked before the first write.
  if (archive != nullptr) {
    for (const CopyItem& item : items) {
      if (item.isFolder || sources[item.source].entry == nullptr) continue;
      if (Outcome verified = zip::VerifyEntry(*archive, *sources[item.source].entry); !verified.ok()) return verified;
    }
  }

  std::uint64_t done = 0;
  for (const CopyItem& item : items) {
    const std::string titleId = item.volumePath.substr(1, 8);
    if (std::find(report.titleIds.begin(), report.titleIds.end(), titleId) == report.titleIds.end()) {
      report.titleIds.push_back(titleId);
    }
    if (item.isFolder) {
      if (item.exists) continue;
      if (Outcome made = volume.MakeFolder(item.volumePath, FatxTimes::AllAt(item.stamp)); !made.ok()) return made;
      ++report.folders;
      continue;
    }
    FatxFileInfo info;
    info.attributes = IsXbx(item.volumePath) ? kFatxHidden | kFatxSystem : kFatxArchive;
    info.times = FatxTimes::AllAt(item.stamp);
    const Source& source = sources[item.source];
    Outcome put;
    if (source.entry != nullptr) {
      EntrySource content(*archive, *source.entry);
      CountingSource counted(content, options.progress, done, total);
      put = volume.PutFile(item.volumePath, counted, info, item.exists);
    } else {
      zip::FileSource content;
      if (Outcome open = content.Open(source.file, false); !open.ok()) return open;
      if (content.SizeBytes() != item.sizeBytes) return Outcome::Failure(Status::SourceChanged, source.file);
      CountingSource counted(content, options.progress, done, total);
      put = volume.PutFile(item.volumePath, counted, info, item.exists);
    }
    if (!put.ok()) return put;
    ++report.files;
    if (item.exists) ++report.replaced;
  }
  return Outcome::Success();
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}

}  // namespace

Outcome ImportSaves(FatxVolume& volume, const std::string& archive, const ImportOptions& options,
                    ImportReport& report) {
  report = {};
  std::vector<CopyItem> items;
  std::vector<Source> sources;
  if (IsFolder(archive)) {
    if (Outcome gathered = ItemsOfFolder(archive, items, sources); !gathered.ok()) return gathered;
    return Import(volume, items, sources, nullptr, options, report);
  }
  zip::FileSource file;
  if (Outcome open = file.Open(archive); !open.ok()) return open;
  zip::ZipReader reader;
  if (Outcome opened = reader.Open(file, archive); !opened.ok()) return opened;
  if (Outcome gathered = ItemsOfZip(reader, items, sources); !gathered.ok()) return gathered;
  return Import(volume, items, sources, &reader, options, report);
}

Outcome CheckSaveArchive(const std::string& archive) {
  if (IsFolder(archive)) {
    std::vector<CopyItem> items;
    std::vector<Source> sources;
    return ItemsOfFolder(archive, items, sources);
  }
  zip::FileSource file;
  return file.Open(archive);
}

}  // namespace kallowen
