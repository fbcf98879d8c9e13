#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/zip/zip_file.h"
#include "core/zip/zip_reader.h"

namespace kallowen {
namespace {

constexpr std::uint64_t kFolderEntriesPerCluster = 16384 / 64;

// One thing an archive puts onto the volume.
struct Item {
  std::string volumePath;  // "/4d530004/save/file"
  std::string where;       // the entry or file in outcomes
  bool isFolder = false;
  std::uint64_t sizeBytes = 0;
  FatxStamp stamp;
  const zip::ZipEntry* entry = nullptr;  // from a ZIP
  std::string file;                      // from a folder
  bool exists = false;                   // a file to replace, or a folder already there
};

std::string Lowered(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsXbx(const std::string& path) { return Lowered(path).ends_with(".xbx"); }

FatxStamp StampOf(std::time_t seconds) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return FatxStamp::FromCivil({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                               local.tm_sec});
}

FatxStamp Now() { return StampOf(std::time(nullptr)); }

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

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The items of a folder holding a save archive's tree.
Outcome ItemsOfFolder(const std::string& folder, std::vector<Item>& items) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(std::u8string(folder.begin(), folder.end()));
  std::error_code error;
  fs::recursive_directory_iterator walk(root, error), end;
  if (error) return Outcome::Failure(Status::OpenFailed, folder, error.value());
  for (; walk != end; walk.increment(error)) {
    if (error) return Outcome::Failure(Status::ReadFailed, folder, error.value());
    const fs::directory_entry& entry = *walk;
    Item item;
    item.file = Utf8Of(entry.path());
    item.where = item.file;
    item.isFolder = entry.is_directory(error);
    if (!item.isFolder && !entry.is_regular_file(error)) return Outcome::Failure(Status::NotAByteStream, item.file);
    if (!item.isFolder) item.sizeBytes = entry.file_size(error);
    if (error) return Outcome::Failure(Status::ReadFailed, item.file, error.value());
    const auto written = entry.last_write_time(error);
    if (!error) {
      const auto system = std::chrono::file_clock::to_sys(written);
      item.stamp = StampOf(std::chrono::system_clock::to_time_t(
          std::chrono::time_point_cast<std::chrono::system_clock::duration>(system)));
    }
    if (Outcome path = VolumePathOf(Utf8Of(entry.path().lexically_relative(root)), item.isFolder, item.where,
                                    item.volumePath);
        !path.ok()) {
      return path;
    }
    if (!item.volumePath.empty()) items.push_back(std::move(item));
  }
  return Outcome::Success();
}

Outcome ItemsOfZip(const zip::ZipReader& archive, std::vector<Item>& items) {
  for (const zip::ZipEntry& entry : archive.Entries()) {
    Item item;
    item.where = archive.Path() + ": " + entry.name;
    item.isFolder = entry.isFolder;
    item.sizeBytes = entry.sizeBytes;
    item.stamp = zip::FatxStampFromDos(entry.stamp);
    item.entry = &entry;
    if (Outcome path = VolumePathOf(entry.name, entry.isFolder, item.where, item.volumePath); !path.ok()) return path;
    if (!item.volumePath.empty()) items.push_back(std::move(item));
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

std::uint64_t ClustersFor(std::uint64_t bytes) { return (bytes + kStickClusterBytes - 1) / kStickClusterBytes; }

// Everything the import will do, checked against the volume: clashes, and the
// clusters and folder entries it needs.
Outcome PlanOnVolume(FatxVolume& volume, std::vector<Item>& items, bool replace) {
  std::uint64_t clusters = 0;
  std::map<std::string, std::uint64_t> added;  // new entries per folder
  for (Item& item : items) {
    FatxEntry there;
    Outcome stat = volume.Stat(item.volumePath, there);
    if (stat.ok()) {
      if (item.isFolder && !there.IsFolder()) return Outcome::Failure(Status::NotAFolder, item.volumePath);
      if (!item.isFolder && there.IsFolder()) return Outcome::Failure(Status::IsAFolder, item.volumePath);
      if (!item.isFolder && !replace) return Outcome::Failure(Status::AlreadyExists, item.volumePath);
      item.exists = true;
    } else if (stat.status != Status::NotFound) {
      return stat;
    }
    if (item.isFolder && item.exists) continue;
    clusters += item.isFolder ? 1 : ClustersFor(item.sizeBytes);
    if (!item.exists) ++added[ParentOf(item.volumePath)];
  }
  for (const auto& [folder, count] : added) {
    std::vector<FatxEntry> present;
    Outcome listed = volume.List(folder, present);
    if (!listed.ok() && listed.status != Status::NotFound) return listed;
    const std::uint64_t before = std::max<std::uint64_t>(1, ClustersFor(present.size() * 64));
    const std::uint64_t after = std::max<std::uint64_t>(1, ClustersFor((present.size() + count) * 64));
    clusters += after - before;
    if (folder == "/" && present.size() + count > kFatxMaxRootEntries) return Outcome::Failure(Status::FolderFull, "/");
  }
  if (clusters > volume.FreeClusters()) return Outcome::Failure(Status::VolumeFull, "/");
  return Outcome::Success();
}

// Folders the archive's files need and does not list itself, "/T" before "/T/S".
void AddMissingFolders(std::vector<Item>& items) {
  std::set<std::string> folders;
  for (const Item& item : items) {
    if (item.isFolder) folders.insert(Lowered(item.volumePath));
  }
  std::vector<Item> missing;
  for (const Item& item : items) {
    for (std::string folder = ParentOf(item.volumePath); folder != "/"; folder = ParentOf(folder)) {
      if (!folders.insert(Lowered(folder)).second) continue;
      Item made;
      made.volumePath = folder;
      made.where = folder;
      made.isFolder = true;
      made.stamp = Now();
      missing.push_back(std::move(made));
    }
  }
  items.insert(items.end(), std::make_move_iterator(missing.begin()), std::make_move_iterator(missing.end()));
  // Folders first, parents before children; files after them in the archive's order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.isFolder != b.isFolder) return a.isFolder;
    return a.isFolder && Lowered(a.volumePath) < Lowered(b.volumePath);
  });
}

Outcome CheckEachOnce(const std::vector<Item>& items) {
  std::map<std::string, const Item*> seen;
  for (const Item& item : items) {
    auto [at, fresh] = seen.emplace(Lowered(item.volumePath), &item);
    if (fresh) continue;
    if (at->second->isFolder && item.isFolder) continue;  // a folder listed twice says nothing new
    return Outcome::Failure(item.isFolder || at->second->isFolder ? Status::NotAFolder : Status::AlreadyExists,
                            item.where);
  }
  return Outcome::Success();
}

Outcome Import(FatxVolume& volume, std::vector<Item>& items, const zip::ZipReader* archive,
               const ImportOptions& options, ImportReport& report) {
  for (const Item& item : items) {
    if (!item.isFolder && item.sizeBytes > kFatxMaxFileBytes) return Outcome::Failure(Status::FileTooLarge, item.where);
  }
  if (Outcome once = CheckEachOnce(items); !once.ok()) return once;
  AddMissingFolders(items);
  if (Outcome plan = PlanOnVolume(volume, items, options.replace); !plan.ok()) return plan;
  std::uint64_t total = 0;
  for (const Item& item : items) total += item.sizeBytes;
  // Every byte of the archive's data inflated and its CRC checked before the first write.
  if (archive != nullptr) {
    for (const Item& item : items) {
      if (item.entry == nullptr || item.isFolder) continue;
      if (Outcome verified = zip::VerifyEntry(*archive, *item.entry); !verified.ok()) return verified;
    }
  }

  std::uint64_t done = 0;
  for (const Item& item : items) {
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
    Outcome put;
    if (item.entry != nullptr) {
      EntrySource content(*archive, *item.entry);
      CountingSource counted(content, options.progress, done, total);
      put = volume.PutFile(item.volumePath, counted, info, item.exists);
    } else {
      zip::FileSource content;
      if (Outcome open = content.Open(item.file); !open.ok()) return open;
      if (content.SizeBytes() != item.sizeBytes) return Outcome::Failure(Status::SourceChanged, item.file);
      CountingSource counted(content, options.progress, done, total);
      put = volume.PutFile(item.volumePath, counted, info, item.exists);
    }
    if (!put.ok()) return put;
    ++report.files;
    if (item.exists) ++report.replaced;
  }
  return Outcome::Success();
}

}  // namespace

Outcome ImportSaves(FatxVolume& volume, const std::string& archive, const ImportOptions& options,
                    ImportReport& report) {
  report = {};
  std::vector<Item> items;
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(std::u8string(archive.begin(), archive.end())), error)) {
    if (Outcome gathered = ItemsOfFolder(archive, items); !gathered.ok()) return gathered;
    return Import(volume, items, nullptr, options, report);
  }
  zip::FileSource file;
  if (Outcome open = file.Open(archive); !open.ok()) return open;
  zip::ZipReader reader;
  if (Outcome opened = reader.Open(file, archive); !opened.ok()) return opened;
  if (Outcome gathered = ItemsOfZip(reader, items); !gathered.ok()) return gathered;
  return Import(volume, items, &reader, options, report);
}

}  // namespace kallowen
