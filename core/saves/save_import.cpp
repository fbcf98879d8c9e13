// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"
#include "core/host_path.h"
#include "core/saves/copy_plan.h"
#include "core/saves/host_copy.h"
#include "core/saves/host_tree.h"
#include "core/saves/memory_sink.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/zip/zip_file.h"
#include "core/zip/zip_reader.h"

namespace kallowen {
namespace {

// Where an item's content comes from: an archive's entry, a host file, or a
// file on another volume (a copy between two units). Each has a name in what
// it comes from and the folders there that wrap its game.
struct Source {
  const zip::ZipEntry* entry = nullptr;
  const HostNode* file = nullptr;  // in the folder's listing, which outlives the import
  std::string named;               // as the archive names it: "PAL/UDATA/5553000c/S1/a.bin"
  std::string root;                // the folders above its game: "PAL/UDATA", "" for none
  FatxVolume* volume = nullptr;    // copied from another volume: `named` is the path on it
};

// A file on another volume, read in the pieces the volume it goes to asks for.
class VolumeFileSource final : public ByteSource {
 public:
  VolumeFileSource(FatxVolume& volume, std::string path, std::uint64_t size)
      : volume_(volume), path_(std::move(path)), size_(size) {}
  std::uint64_t SizeBytes() const override { return size_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::uint64_t got = 0;
    if (Outcome read = volume_.ReadFileAt(path_, offset, into, got); !read.ok()) return read;
    return got == into.size() ? Outcome::Success() : Outcome::Failure(Status::SourceChanged, path_);
  }

 private:
  FatxVolume& volume_;
  std::string path_;
  std::uint64_t size_;
};

std::string Lowered(const std::string& text) { return FatxNameKey(text); }

// `.xbx` files get the hidden and system attributes (the dashboard shows them
// only so), others the archive attribute.
std::uint8_t FileAttributesOf(const std::string& path) { return FatxFileAttributesOf(path); }

// An archive's name split into its parts; '/' or '\\' (as some Windows
// tools write) separate them. A name that climbs out ("..") or is absolute
// refuses the whole archive.
Outcome PartsOf(std::string name, const std::string& where, std::vector<std::string>& parts) {
  parts.clear();
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with('/') || (name.size() >= 2 && name[1] == ':')) return Outcome::Failure(Status::UnsafePath, where);
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(at, end - at);
    if (part == "..") return Outcome::Failure(Status::UnsafePath, where);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  return Outcome::Success();
}

// What file managers and download sites put beside what they pack: never a game's.
bool IsHostLitter(const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    const std::string lowered = Lowered(part);
    if (lowered == "__macosx" || lowered == ".ds_store" || lowered == "thumbs.db" || lowered == "desktop.ini" ||
        part.starts_with("._")) {
      return true;
    }
  }
  return false;
}

// Notes people put beside or inside what they share: never a save's file.
bool IsNote(const std::string& name) {
  const std::string lowered = Lowered(name);
  for (const char* kind : {".txt", ".nfo", ".url", ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".htm", ".html", ".pdf",
                           ".rtf", ".md", ".diz", ".webloc", ".lnk"}) {
    if (lowered.ends_with(kind)) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string joined;
  for (std::size_t at = 0; at < count; ++at) joined += (at == 0 ? "" : "/") + Lowered(parts[at]);
  return joined;
}

// What the archive's names say of its shape before any is placed: the folders
// that are games by what they hold (TitleMeta.xbx, or save folders with
// SaveMeta.xbx), as their lowered paths in the archive.
struct Shape {
  std::set<std::string> games;
  std::string game;  // import --game: the archive is one save folder of this title id
  std::string own;   // … and its name, the save's folder on the volume
};

void AddToShape(const std::string& name, Shape& shape) {
  std::vector<std::string> parts;
  if (!PartsOf(name, {}, parts).ok() || parts.size() < 2) return;
  const std::string last = Lowered(parts.back());
  const std::size_t n = parts.size();
  if (last == "titlemeta.xbx" && IsTitleId(parts[n - 2])) shape.games.insert(Joined(parts, n - 1));
  if (last == "savemeta.xbx" && n >= 3 && IsTitleId(parts[n - 3])) shape.games.insert(Joined(parts, n - 2));
}

// Where a game's folder starts among an entry's parts. A title id whose folder
// is a game by what it holds, the innermost where one holds another (a dated
// backup's "20240105/4d530017/…"); else the title id after a UDATA or TDATA
// folder, else the first title id. Folders above it wrap the saves (a
// download's "Game/", the UDATA folder) and go. npos: not a game's.
std::size_t GameStart(const std::vector<std::string>& parts, const Shape& shape) {
  if (IsHostLitter(parts)) return std::string::npos;
  for (std::size_t at = parts.size(); at-- > 0;) {
    if (IsTitleId(parts[at]) && shape.games.contains(Joined(parts, at + 1))) return at;
  }
  for (std::size_t at = 1; at < parts.size(); ++at) {
    const std::string above = Lowered(parts[at - 1]);
    if ((above == "udata" || above == "tdata") && IsTitleId(parts[at])) return at;
  }
  for (std::size_t at = 0; at < parts.size(); ++at) {
    if (IsTitleId(parts[at])) return at;
  }
  return std::string::npos;
}

void NameOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// An archive's name as a path on the volume, or why it cannot be one.
// `path` is "" (and the outcome a success) for what is not written: a
// wrapping folder needs nothing, a file no game's and a note anywhere are
// named in `leftOut`, a game's title data (TDATA) in `titleData`. Title data
// is placed only with `placeTitleData` (a console disk): then `path` is its
// path in the title data folder ("/4d530004/cache.bin") and `isTitleData` set.
Outcome VolumePathOf(const std::string& name, bool isFolder, const std::string& where, const Shape& shape,
                     bool placeTitleData, std::string& path, std::string& root, bool& isTitleData,
                     ImportReport& report) {
  path.clear();
  root.clear();
  isTitleData = false;
  std::vector<std::string> parts;
  if (Outcome split = PartsOf(name, where, parts); !split.ok()) return split;
  std::size_t start = GameStart(parts, shape);
  if (!shape.game.empty()) {
    // One save folder, put into the game named: every name below it is the save's.
    parts.insert(parts.begin(), {shape.game, shape.own});
    start = IsHostLitter(parts) ? std::string::npos : 0;
  }
  if (start == std::string::npos || (!isFolder && IsNote(parts.back()))) {
    // Wrapping folders are named by nothing; a Mac's resource folder once, as a whole.
    const bool macResources = !parts.empty() && Lowered(parts.front()) == "__macosx";
    const std::string shown = macResources ? parts.front() + "/" : name;
    if (!isFolder || macResources) NameOnce(report.leftOut, shown);
    return Outcome::Success();
  }
  if (start > 0 && Lowered(parts[start - 1]) == "tdata") {
    // Title data a hard disk keeps beside the saves: no save, and no place on a memory unit.
    std::string folder;
    for (std::size_t at = 0; at <= start; ++at) folder += parts[at] + "/";
    NameOnce(report.titleData, folder);
    if (!placeTitleData) return Outcome::Success();
    isTitleData = true;
  }
  for (std::size_t at = 0; at < start; ++at) root += (root.empty() ? "" : "/") + parts[at];
  for (std::size_t at = start; at < parts.size(); ++at) {
    if (!IsValidFatxName(parts[at])) return Outcome::Failure(Status::BadName, where);
    path += "/" + parts[at];
  }
  if (path.size() - 1 > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, where);
  return Outcome::Success();
}

// The items of a folder holding a save archive's tree; no link below it is followed.
Outcome ItemsOfFolder(const std::string& folder, const ImportOptions& options, const std::vector<HostNode>& nodes,
                      std::vector<CopyItem>& items, std::vector<CopyItem>& titleItems, std::vector<Source>& sources,
                      ImportReport& report) {
  // A game's own folder picked itself: its name is where its path on the volume starts.
  std::filesystem::path normal = TypedPath(folder).lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();  // "saves/" names "saves"
  const std::string own = Utf8OfHostPath(normal.filename());
  Shape shape;
  shape.game = options.game;
  shape.own = own;
  const std::string above = IsTitleId(own) && options.game.empty() ? own + "/" : std::string{};
  if (nodes.empty() || !nodes.front().isFolder) return Outcome::Failure(Status::NotAByteStream, folder);
  for (const HostNode& node : nodes) AddToShape(above + node.relative, shape);
  for (const HostNode& node : nodes) {
    if (node.relative.empty()) continue;  // the archive's folder itself
    CopyItem item;
    item.where = node.path;
    item.isFolder = node.isFolder;
    item.sizeBytes = node.sizeBytes;
    item.stamp = node.modified;
    item.source = sources.size();
    Source source{nullptr, &node, above + node.relative, {}};
    bool isTitleData = false;
    if (Outcome path = VolumePathOf(source.named, item.isFolder, item.where, shape, options.titleData.has_value(),
                                    item.volumePath, source.root, isTitleData, report);
        !path.ok()) {
      return path;
    }
    if (item.volumePath.empty()) continue;
    item.attributes = FileAttributesOf(item.volumePath);
    sources.push_back(std::move(source));
    (isTitleData ? titleItems : items).push_back(std::move(item));
  }
  if (!options.game.empty()) {
    // The save's folder itself, which the tree's top stands for.
    CopyItem item;
    item.where = folder;
    item.isFolder = true;
    item.stamp = nodes.front().modified;
    item.volumePath = "/" + options.game + "/" + own;
    if (!IsValidFatxName(own)) return Outcome::Failure(Status::BadName, folder);
    item.source = sources.size();
    sources.push_back({nullptr, &nodes.front(), own, {}});
    items.insert(items.begin(), std::move(item));
  }
  return Outcome::Success();
}

Outcome ItemsOfZip(const zip::ZipReader& archive, const ImportOptions& options, std::vector<CopyItem>& items,
                   std::vector<CopyItem>& titleItems, std::vector<Source>& sources, ImportReport& report) {
  Shape shape;
  for (const zip::ZipEntry& entry : archive.Entries()) AddToShape(entry.name, shape);
  for (const zip::ZipEntry& entry : archive.Entries()) {
    CopyItem item;
    item.where = archive.Path() + ": " + entry.name;
    // A link's content is the path it points at: stored as a file, that text would be a save's data.
    if (entry.isLink) return Outcome::Failure(Status::SymbolicLink, item.where);
    item.isFolder = entry.isFolder;
    item.sizeBytes = entry.sizeBytes;
    item.stamp = zip::FatxStampFromDos(entry.stamp);
    item.source = sources.size();
    Source source{&entry, nullptr, entry.name, {}};
    bool isTitleData = false;
    if (Outcome path = VolumePathOf(entry.name, entry.isFolder, item.where, shape, options.titleData.has_value(),
                                    item.volumePath, source.root, isTitleData, report);
        !path.ok()) {
      return path;
    }
    if (item.volumePath.empty()) continue;
    item.attributes = FileAttributesOf(item.volumePath);
    sources.push_back(std::move(source));
    (isTitleData ? titleItems : items).push_back(std::move(item));
  }
  return Outcome::Success();
}

// Archive content up to this much is inflated once, into memory, and written
// from there: a save's files are kilobytes to a few megabytes, so an archive of
// many games fits. Past it every entry is inflated twice, once to check it and
// once to write it, and memory stays the same however large the archive.
constexpr std::uint64_t kInflateInMemoryBytes = std::uint64_t{32} << 20;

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

// Content already in memory.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t SizeBytes() const override { return bytes_.size(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return Outcome::Success();
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// An entry's content, inflated whole and checked: its CRC, and that it ends
// where its size says (an empty entry too).
Outcome InflateEntry(const zip::ZipReader& archive, const zip::ZipEntry& entry, std::vector<std::uint8_t>& bytes) {
  bytes.assign(static_cast<std::size_t>(entry.sizeBytes), 0);
  zip::ZipEntryReader reader(archive, entry);
  std::span<std::uint8_t> rest = bytes;
  std::uint8_t past = 0;
  for (;;) {
    std::size_t got = 0;
    if (Outcome read = reader.Read(rest.empty() ? std::span<std::uint8_t>(&past, 1) : rest, got); !read.ok()) {
      return read;
    }
    if (got == 0 && rest.empty()) return Outcome::Success();
    if (got == 0 || rest.empty()) return Outcome::Failure(Status::ArchiveBroken, archive.Path() + ": " + entry.name);
    rest = rest.subspan(got);
  }
}

// A host file read whole and checked: as long as listed, nothing past that
// (it grew), found again through the folders the listing held. Into `bytes`
// when given, else only read through.
Outcome ReadHostWhole(const HostNode& node, std::uint64_t size, std::vector<std::uint8_t>* bytes) {
  std::unique_ptr<ByteSource> content;
  if (Outcome open = OpenHostNode(node, content); !open.ok()) return open;
  std::vector<std::uint8_t> chunk;
  std::vector<std::uint8_t>& into = bytes != nullptr ? *bytes : chunk;
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  for (std::uint64_t at = 0; at < size;) {
    const std::uint64_t step = bytes != nullptr ? size : std::min(kChunk, size - at);
    into.assign(static_cast<std::size_t>(step), 0);
    if (Outcome read = content->ReadAt(at, into); !read.ok()) return read;
    at += step;
  }
  std::uint8_t past = 0;
  if (content->ReadAt(size, std::span<std::uint8_t>(&past, 1)).ok()) {
    return Outcome::Failure(Status::SourceChanged, node.path);
  }
  if (bytes != nullptr && size == 0) bytes->clear();
  return Outcome::Success();
}

// An item's content, read whole: what is compared with the volume's copy is a save's file, small.
Outcome ContentOf(const Source& source, const zip::ZipReader* archive, std::uint64_t size,
                  std::vector<std::uint8_t>& bytes) {
  if (source.entry != nullptr) return InflateEntry(*archive, *source.entry, bytes);
  if (source.volume != nullptr) {
    MemorySink sink;
    if (Outcome read = source.volume->ReadFile(source.named, sink); !read.ok()) return read;
    bytes = sink.Bytes();
    return bytes.size() == size ? Outcome::Success() : Outcome::Failure(Status::SourceChanged, source.named);
  }
  return ReadHostWhole(*source.file, size, &bytes);
}

// Archive entries inflated into memory, by their source's index.
using Inflated = std::map<std::size_t, std::vector<std::uint8_t>>;

std::uint64_t BytesIn(const Inflated& inflated) {
  std::uint64_t bytes = 0;
  for (const auto& [source, content] : inflated) bytes += content.size();
  return bytes;
}

// The game and save an item belongs to (the save's folder itself included);
// no save id for a game's own file or its folder.
SaveId SaveOf(const CopyItem& item) { return SaveId::OfVolumePath(item.volumePath, item.isFolder); }

bool Names(const std::vector<SaveId>& saves, const SaveId& save) {
  return std::any_of(saves.begin(), saves.end(), [&](const SaveId& one) { return SameSave(one, save); });
}

void AddOnce(std::vector<SaveId>& saves, const SaveId& save) {
  if (!Names(saves, save)) saves.push_back(save);
}

// The clash for `save`, made the first time it is met.
ImportClash& ClashOf(std::vector<ImportClash>& clashes, ClashKind kind, const SaveId& save, const std::string& file) {
  for (ImportClash& clash : clashes) {
    if (clash.kind == kind && SameSave(clash.save, save)) return clash;
  }
  clashes.push_back({kind, save, file, {}, {}, {}, {}});
  return clashes.back();
}

// Whether an archive's name lies in the folder `folder` of the archive ('/'
// or '\\' between names, any letter case, as FATX compares them).
bool InArchiveFolder(std::string named, std::string folder) {
  std::replace(named.begin(), named.end(), '\\', '/');
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (folder.ends_with('/')) folder.pop_back();
  while (folder.starts_with("./")) folder.erase(0, 2);
  if (folder.empty()) return false;
  return Lowered(named) == Lowered(folder) || Lowered(named).starts_with(Lowered(folder) + "/");
}

// Whether `from` picks this copy: one below that folder of the archive, or
// for "." one whose game sits at the archive's top.
bool FromPicks(const Source& source, const std::string& from) {
  if (from == "." || from == "./") return source.root.empty();
  return InArchiveFolder(source.named, from);
}

// The archive's file items by the path they take on the volume, as names compare.
std::map<std::string, std::vector<std::size_t>> FilesByPath(const std::vector<CopyItem>& items) {
  std::map<std::string, std::vector<std::size_t>> byPath;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (!items[at].isFolder) byPath[Lowered(items[at].volumePath)].push_back(at);
  }
  return byPath;
}

// Names the archive holds more than once: in any letter case ("a.bin" and
// "A.BIN", one name on FATX), or in two copies of a game side by side (an
// NTSC and a PAL folder, a download unpacked twice). Copies byte for byte the
// same are one file. A save whose copies differ is the user's choice: taken
// whole from the copy below `from` when that decides it, else refused as
// TwiceInArchive naming both copies. A game's own file (its title's picture)
// whose copies differ is refused alike unless `from` picks its copy; the
// copies not taken are named.
Outcome SettleTwiceInArchive(std::vector<CopyItem>& items, const std::vector<Source>& sources,
                             const zip::ZipReader* archive, const ImportOptions& options, ImportReport& report) {
  std::map<std::size_t, std::vector<std::uint8_t>> contents;  // by item, read once
  const auto contentOf = [&](std::size_t at, const std::vector<std::uint8_t>*& bytes) -> Outcome {
    auto [found, fresh] = contents.try_emplace(at);
    if (fresh) {
      if (Outcome read = ContentOf(sources[items[at].source], archive, items[at].sizeBytes, found->second);
          !read.ok()) {
        if (read.path.empty()) read.path = items[at].where;
        return read;
      }
    }
    bytes = &found->second;
    return Outcome::Success();
  };
  // The copies of `group` that differ from its first; none: all the same.
  const auto differing = [&](const std::vector<std::size_t>& group, std::vector<std::size_t>& others) -> Outcome {
    others.clear();
    const std::vector<std::uint8_t>* first = nullptr;
    if (Outcome read = contentOf(group.front(), first); !read.ok()) return read;
    for (std::size_t k = 1; k < group.size(); ++k) {
      const std::vector<std::uint8_t>* bytes = nullptr;
      if (items[group[k]].sizeBytes != items[group.front()].sizeBytes) {
        others.push_back(group[k]);
        continue;
      }
      if (Outcome read = contentOf(group[k], bytes); !read.ok()) return read;
      if (*bytes != *first) others.push_back(group[k]);
    }
    return Outcome::Success();
  };
  const auto clash = [&](const SaveId& save, std::size_t one, std::size_t other) {
    ImportClash& met = ClashOf(report.clashes, ClashKind::TwiceInArchive, save, items[one].volumePath);
    if (met.copies.empty()) {
      met.copies = {sources[items[one].source].named, sources[items[other].source].named};
      met.roots = {sources[items[one].source].root, sources[items[other].source].root};
    }
  };

  // First the saves whose copies differ: each taken from `from`'s copy, or refused.
  std::vector<std::pair<SaveId, std::string>> picked;  // the save, the root its copy is taken from
  std::vector<std::size_t> notTaken;                   // a game's own files `from` did not pick
  for (const auto& [path, group] : FilesByPath(items)) {
    if (group.size() < 2) continue;
    const SaveId save = SaveOf(items[group.front()]);
    std::vector<std::size_t> others;
    if (Outcome read = differing(group, others); !read.ok()) return read;
    if (others.empty()) continue;
    std::vector<std::size_t> chosen;
    for (const std::size_t at : group) {
      if (FromPicks(sources[items[at].source], options.from)) chosen.push_back(at);
    }
    std::vector<std::size_t> chosenOthers;
    if (!chosen.empty()) {
      if (Outcome read = differing(chosen, chosenOthers); !read.ok()) return read;
    }
    if (chosen.empty() || !chosenOthers.empty()) {
      clash(save, chosen.empty() ? group.front() : chosen.front(),
            chosen.empty() ? others.front() : chosenOthers.front());
      continue;
    }
    if (save.saveId.empty()) {
      // A game's own file: `from`'s copy taken, the others named.
      for (const std::size_t at : group) {
        if (std::find(chosen.begin(), chosen.end(), at) != chosen.end()) continue;
        notTaken.push_back(at);
        report.otherCopies.push_back(sources[items[at].source].named);
      }
      continue;
    }
    const std::string& root = sources[items[chosen.front()].source].root;
    const bool known = std::any_of(picked.begin(), picked.end(), [&](const auto& one) { return SameSave(one.first, save); });
    if (!known) picked.emplace_back(save, root);
  }
  if (!report.clashes.empty()) return Outcome::Failure(Status::AlreadyExists, report.clashes.front().file);
  // A picked save comes whole from its copy: the other copies' files go.
  std::vector<bool> drop(items.size(), false);
  for (const std::size_t at : notTaken) drop[at] = true;
  for (std::size_t at = 0; at < items.size(); ++at) {
    const SaveId save = SaveOf(items[at]);
    for (const auto& [one, root] : picked) {
      if (SameSave(one, save) && !items[at].isFolder && sources[items[at].source].root != root) drop[at] = true;
    }
  }
  // Then each name left more than once: the same bytes are one file.
  std::vector<CopyItem> left;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (!drop[at]) left.push_back(items[at]);
  }
  std::fill(drop.begin(), drop.end(), false);
  drop.resize(left.size(), false);
  std::swap(items, left);
  contents.clear();
  for (const auto& [path, group] : FilesByPath(items)) {
    if (group.size() < 2) continue;
    std::vector<std::size_t> others;
    if (Outcome read = differing(group, others); !read.ok()) return read;
    if (!others.empty()) {
      clash(SaveOf(items[group.front()]), group.front(), others.front());  // twice in one copy: "a.bin" and "A.BIN"
      continue;
    }
    for (std::size_t k = 1; k < group.size(); ++k) drop[group[k]] = true;
    report.sameCopies += static_cast<std::uint32_t>(group.size() - 1);
  }
  if (!report.clashes.empty()) return Outcome::Failure(Status::AlreadyExists, report.clashes.front().file);
  left.clear();
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (!drop[at]) left.push_back(std::move(items[at]));
  }
  items = std::move(left);
  return Outcome::Success();
}

bool Before(FatxStamp a, FatxStamp b) { return a.date != b.date ? a.date < b.date : a.time < b.time; }

// A save's time in the archive: its folder's entry, else its newest file's.
FatxStamp ArchiveStampOf(const std::vector<CopyItem>& items, const SaveId& save) {
  FatxStamp newest;
  for (const CopyItem& item : items) {
    if (!SameSave(SaveOf(item), save)) continue;
    if (item.isFolder && SameFatxName(item.volumePath, save.VolumePath())) return item.stamp;
    if (Before(newest, item.stamp)) newest = item.stamp;
  }
  return newest;
}

// A save's bytes in the archive, its files together.
std::uint64_t SaveBytesOf(const std::vector<CopyItem>& items, const SaveId& save) {
  std::uint64_t bytes = 0;
  for (const CopyItem& item : items) {
    if (!item.isFolder && SameSave(SaveOf(item), save)) bytes += item.sizeBytes;
  }
  return bytes;
}

// Each replaced save's folder takes the archive's time, so the unit shows
// the age of what it now holds.
Outcome TimeReplacedSaves(FatxVolume& volume, const std::vector<CopyItem>& items, const std::vector<SaveId>& saves) {
  for (const SaveId& save : saves) {
    const FatxStamp stamp = ArchiveStampOf(items, save);
    if (stamp.date == 0) continue;
    if (Outcome set = volume.SetTimes(save.VolumePath(), FatxTimes::AllAt(stamp)); !set.ok()) return set;
  }
  return Outcome::Success();
}

// Leaves out everything the archive holds of the saves to keep that the volume has.
Outcome LeaveOutKeptSaves(FatxVolume& volume, std::vector<CopyItem>& items, const ImportOptions& options) {
  std::vector<SaveId> kept;
  for (const SaveId& save : options.keepSaves) {
    FatxEntry there;
    const Outcome stat = volume.Stat(save.VolumePath(), there);
    if (stat.ok() && there.IsFolder()) kept.push_back(save);
    if (!stat.ok() && stat.status != Status::NotFound) return stat;
  }
  if (kept.empty()) return Outcome::Success();
  std::erase_if(items, [&](const CopyItem& item) {
    const SaveId save = SaveOf(item);
    return !save.saveId.empty() && Names(kept, save);
  });
  return Outcome::Success();
}

// Files the volume holds already. One byte for byte the same is no clash: it
// is left as it is. A game's own file beside its saves (TitleMeta.xbx,
// TitleImage.xbx) that differs keeps the volume's copy: another save of the
// game brings its own. A save's file that differs makes its save a clash:
// replaced (named in `replaced`) when the options say so, else listed in the
// report and, once every file is looked at, refused naming the first. An
// archive's entry read to compare is kept in `inflated` for writing while
// the bound allows.
Outcome SettleFilesThere(FatxVolume& volume, std::vector<CopyItem>& items, const std::vector<Source>& sources,
                         const zip::ZipReader* archive, const ImportOptions& options, ImportReport& report,
                         Inflated& inflated, std::vector<SaveId>& replaced) {
  if (Outcome left = LeaveOutKeptSaves(volume, items, options); !left.ok()) return left;
  const std::vector<CopyItem> all = items;  // for the saves' times, as the loop moves the items on
  std::vector<CopyItem> kept;
  std::uint64_t inflatedBytes = 0;
  for (CopyItem& item : items) {
    FatxEntry there;
    const bool onVolume = volume.Stat(item.volumePath, there).ok();
    if (onVolume && item.isFolder != there.IsFolder()) {
      // A file where the archive has a folder, or the reverse: no option replaces it.
      ClashOf(report.clashes, ClashKind::FileOnUnit, SaveOf(item), item.volumePath);
      return Outcome::Failure(item.isFolder ? Status::NotAFolder : Status::IsAFolder, item.volumePath);
    }
    if (item.isFolder || !onVolume) {
      kept.push_back(std::move(item));
      continue;
    }
    bool same = there.sizeBytes == item.sizeBytes;
    std::vector<std::uint8_t> inArchive;
    if (same) {
      MemorySink onVolume;
      if (Outcome read = volume.ReadFile(item.volumePath, onVolume); !read.ok()) return read;
      if (Outcome read = ContentOf(sources[item.source], archive, item.sizeBytes, inArchive); !read.ok()) {
        if (read.path.empty()) read.path = item.where;
        return read;
      }
      same = onVolume.Bytes() == inArchive;
    }
    const SaveId save = SaveOf(item);
    if (same) {
      ++report.unchanged;
    } else if (save.saveId.empty()) {
      report.keptOnVolume.push_back(item.volumePath);
    } else if (!options.replace && !Names(options.replaceSaves, save)) {
      ImportClash& clash = ClashOf(report.clashes, ClashKind::SaveDiffers, save, item.volumePath);
      FatxEntry folder;
      if (volume.Stat(save.VolumePath(), folder).ok()) clash.unitStamp = folder.times.modified;
      clash.archiveStamp = ArchiveStampOf(all, save);
      if (clash.file == item.volumePath) {  // met first: both copies' sizes, for the question
        clash.archiveBytes = SaveBytesOf(all, save);
        if (Outcome walked = volume.Walk(save.VolumePath(), [&](const std::string&, const FatxEntry& entry) {
              if (!entry.IsFolder()) clash.unitBytes += entry.sizeBytes;
              return true;
            });
            !walked.ok()) {
          return walked;
        }
      }
    } else {
      AddOnce(replaced, save);
      if (!inArchive.empty() &&
          inflatedBytes + inArchive.size() <= kInflateInMemoryBytes) {
        inflatedBytes += inArchive.size();
        inflated[item.source] = std::move(inArchive);
      }
      kept.push_back(std::move(item));
    }
  }
  if (!report.clashes.empty()) return Outcome::Failure(Status::AlreadyExists, report.clashes.front().save.VolumePath());
  items = std::move(kept);
  return Outcome::Success();
}

// Every path the archive brings, its folders included, as names compare.
std::set<std::string> PathsBrought(const std::vector<CopyItem>& items) {
  std::set<std::string> paths;
  for (const CopyItem& item : items) {
    for (std::string path = Lowered(item.volumePath); path.size() > 1; path = path.substr(0, path.rfind('/'))) {
      if (!paths.insert(path).second) break;
    }
  }
  return paths;
}

// What the volume's copy of each replaced save holds that the archive's
// lacks goes, so the save is the archive's whole: a folder with all below it.
Outcome RemoveWhatTheArchiveLacks(FatxVolume& volume, const std::vector<SaveId>& saves,
                                  const std::set<std::string>& brought, std::uint32_t& removed) {
  for (const SaveId& save : saves) {
    std::vector<std::string> gone;
    const Outcome walked = volume.Walk(save.VolumePath(), [&](const std::string& path, const FatxEntry& entry) {
      const std::string lowered = Lowered(path);
      const bool inGone = std::any_of(gone.begin(), gone.end(), [&](const std::string& folder) {
        return lowered.starts_with(Lowered(folder) + "/");
      });
      if (!inGone && !brought.contains(lowered)) gone.push_back(path);
      if ((inGone || !brought.contains(lowered)) && !entry.IsFolder()) ++removed;
      return true;
    });
    if (!walked.ok()) return walked;
    for (const std::string& path : gone) {
      if (Outcome out = volume.Remove(path, true); !out.ok()) return out;
    }
  }
  return Outcome::Success();
}

// The saves the copy wrote to, and the games it made that got no save.
std::vector<SaveId> SavesWritten(const std::vector<const CopyItem*>& items) {
  std::vector<SaveId> written;
  std::vector<SaveId> newGames;
  for (const CopyItem* item : items) {
    if (item->isFolder && item->exists) continue;
    const SaveId save = SaveOf(*item);
    if (!save.saveId.empty()) {
      AddOnce(written, save);
    } else if (item->isFolder) {
      newGames.push_back(save);
    }
  }
  for (const SaveId& game : newGames) {
    const bool withSave = std::any_of(written.begin(), written.end(), [&](const SaveId& save) {
      return SameFatxName(save.titleId, game.titleId);
    });
    if (!withSave) written.push_back(game);
  }
  return written;
}

// After a stop at a save's edge: the folders made for saves whose files were
// not begun go again (they would show as saves holding nothing), and leave
// what was written.
Outcome RemoveSavesNotBegun(FatxVolume& volume, std::vector<const CopyItem*>& written) {
  std::vector<const CopyItem*> notBegun;
  for (const CopyItem* item : written) {
    const SaveId save = SaveOf(*item);
    if (!item->isFolder || item->exists || save.saveId.empty() || !SameFatxName(item->volumePath, save.VolumePath())) {
      continue;
    }
    const bool begun = std::any_of(written.begin(), written.end(), [&](const CopyItem* other) {
      return other != item && SameSave(SaveOf(*other), save) && FatxParentOf(other->volumePath) != FatxParentOf(item->volumePath);
    });
    if (!begun) notBegun.push_back(item);
  }
  for (const CopyItem* item : notBegun) {
    if (Outcome removed = volume.Remove(item->volumePath, true); !removed.ok()) return removed;
    std::erase_if(written, [&](const CopyItem* one) { return SameSave(SaveOf(*one), SaveOf(*item)); });
  }
  return Outcome::Success();
}

// After a failure partway: the saves written whole, and the one it stopped in.
void SayWhatWasWritten(const std::vector<CopyItem>& items, const std::vector<const CopyItem*>& done,
                       ImportReport& report) {
  std::vector<SaveId> touched = SavesWritten(done);
  for (const SaveId& save : touched) {
    const bool whole = std::all_of(items.begin(), items.end(), [&](const CopyItem& item) {
      if (item.isFolder && item.exists) return true;
      if (!SameSave(SaveOf(item), save)) return true;
      return std::find(done.begin(), done.end(), &item) != done.end();
    });
    if (whole || save.saveId.empty()) {
      report.written.push_back(save);
    } else {
      report.cutShort = save;
    }
  }
}

// Every byte to be written read whole and checked before the first write,
// so a source that changes refuses the import with nothing written: an
// archive's entries inflated and their CRCs checked, a folder's files read
// to their end and found as long as listed. Into memory, where they are
// written from, when all of it fits the bound; else only checked, and read
// again as they are written (a change between the two is then reported with
// what was written by then).
Outcome ReadSourcesFirst(const zip::ZipReader* archive, const std::vector<CopyItem>& items,
                         const std::vector<Source>& sources, Inflated& inflated) {
  std::uint64_t bytes = BytesIn(inflated);
  for (const CopyItem& item : items) {
    if (!item.isFolder && !inflated.contains(item.source) && sources[item.source].volume == nullptr) {
      bytes += item.sizeBytes;
    }
  }
  const bool inMemory = bytes <= kInflateInMemoryBytes;
  for (const CopyItem& item : items) {
    if (item.isFolder || inflated.contains(item.source)) continue;
    const Source& source = sources[item.source];
    std::vector<std::uint8_t> content;
    if (source.entry != nullptr) {
      if (!inMemory) {
        if (Outcome verified = zip::VerifyEntry(*archive, *source.entry); !verified.ok()) return verified;
        continue;
      }
      if (Outcome read = InflateEntry(*archive, *source.entry, content); !read.ok()) return read;
    } else if (source.volume != nullptr) {
      // A volume's files are read as they are written: the volume copied from is not changed meanwhile.
      continue;
    } else {
      if (Outcome read = ReadHostWhole(*source.file, item.sizeBytes, inMemory ? &content : nullptr); !read.ok()) {
        return read;
      }
      if (!inMemory) continue;
    }
    inflated[item.source] = std::move(content);
  }
  return Outcome::Success();
}

// Paths start from the volume's root while it lives, from the saves' folder again after.
class AtVolumeRoot {
 public:
  AtVolumeRoot(FatxVolume& volume, const TitleDataPlace& place) : volume_(volume), place_(place) { volume_.LeaveFolder(); }
  AtVolumeRoot(const AtVolumeRoot&) = delete;
  AtVolumeRoot& operator=(const AtVolumeRoot&) = delete;
  ~AtVolumeRoot() { (void)volume_.EnterFolder(place_.savesFolder); }  // entered before: there still

 private:
  FatxVolume& volume_;
  const TitleDataPlace& place_;
};

// Title data against what the title data folder holds, and the space saves
// and title data need together. A file there with the same bytes is left as
// it is; one that differs refuses the import (AlreadyExists, naming it)
// unless `replace`. The title items' paths become paths from the volume's
// root, planned (folders the import makes, /TDATA among them, added).
Outcome SettleTitleData(FatxVolume& volume, const TitleDataPlace& place, const std::vector<CopyItem>& saveItems,
                        std::vector<CopyItem>& titleItems, const std::vector<Source>& sources,
                        const zip::ZipReader* archive, const ImportOptions& options, ImportReport& report) {
  const AtVolumeRoot atRoot(volume, place);
  std::vector<CopyItem> kept;
  for (CopyItem& item : titleItems) {
    item.volumePath = place.folder + item.volumePath;
    FatxEntry there;
    const bool onVolume = volume.Stat(item.volumePath, there).ok();
    if (onVolume && item.isFolder != there.IsFolder()) {
      return Outcome::Failure(item.isFolder ? Status::NotAFolder : Status::IsAFolder, item.volumePath);
    }
    if (onVolume && !item.isFolder) {
      bool same = there.sizeBytes == item.sizeBytes;
      if (same) {
        MemorySink onDisk;
        std::vector<std::uint8_t> inArchive;
        if (Outcome read = volume.ReadFile(item.volumePath, onDisk); !read.ok()) return read;
        if (Outcome read = ContentOf(sources[item.source], archive, item.sizeBytes, inArchive); !read.ok()) {
          if (read.path.empty()) read.path = item.where;
          return read;
        }
        same = onDisk.Bytes() == inArchive;
      }
      if (same) {
        ++report.unchanged;
        continue;
      }
      if (!options.replace) {
        report.titleDataDiffers = true;
        return Outcome::Failure(Status::AlreadyExists, item.volumePath);
      }
    }
    kept.push_back(std::move(item));
  }
  titleItems = std::move(kept);
  if (Outcome plan = PlanCopy(volume, titleItems, true, CopyOrder::FoldersFirst); !plan.ok()) return plan;
  // Both together must fit: the saves' items as paths from the root beside the title data's.
  std::vector<CopyItem> both = titleItems;
  for (CopyItem item : saveItems) {
    item.volumePath = place.savesFolder + item.volumePath;
    both.push_back(std::move(item));
  }
  return PlanCopy(volume, both, true, CopyOrder::FoldersFirst);
}

Outcome Import(FatxVolume& volume, std::vector<CopyItem>& items, std::vector<CopyItem>& titleItems,
               const std::vector<Source>& sources, const zip::ZipReader* archive, const ImportOptions& options,
               ImportReport& report) {
  if (items.empty() && titleItems.empty()) return Outcome::Failure(Status::NotASave, archive != nullptr ? archive->Path() : std::string{});
  // Every game the archive brings, those whose files were all there already too.
  for (const CopyItem& item : items) {
    const std::string titleId = SaveOf(item).titleId;
    if (std::find(report.titleIds.begin(), report.titleIds.end(), titleId) == report.titleIds.end()) {
      report.titleIds.push_back(titleId);
    }
  }
  if (Outcome twice = SettleTwiceInArchive(items, sources, archive, options, report); !twice.ok()) return twice;
  const std::set<std::string> brought = PathsBrought(items);
  Inflated inflated;
  std::vector<SaveId> replaced;
  if (Outcome settled = SettleFilesThere(volume, items, sources, archive, options, report, inflated, replaced);
      !settled.ok()) {
    return settled;
  }
  // Files still there are those of the saves to replace: the rest were settled.
  if (Outcome plan = PlanCopy(volume, items, true, CopyOrder::FoldersFirst); !plan.ok()) return plan;
  if (options.titleData && !titleItems.empty()) {
    if (Outcome settled = SettleTitleData(volume, *options.titleData, items, titleItems, sources, archive, options, report);
        !settled.ok()) {
      return settled;
    }
  }
  std::vector<CopyItem> toRead = items;
  toRead.insert(toRead.end(), titleItems.begin(), titleItems.end());
  if (Outcome checked = ReadSourcesFirst(archive, toRead, sources, inflated); !checked.ok()) return checked;
  std::vector<SaveId> toWrite;
  for (const CopyItem& item : items) {
    if (!SaveOf(item).saveId.empty() && !(item.isFolder && item.exists)) AddOnce(toWrite, SaveOf(item));
  }
  report.savesToWrite = static_cast<std::uint32_t>(toWrite.size());
  // Asked to stop while it read: nothing is written.
  if (options.stopRequested && options.stopRequested()) return Outcome::Failure(Status::Stopped, "/");
  // Only now, with all checked, does anything change. The space counted
  // above did not count what this frees: a refusal errs on the safe side.
  if (Outcome removed = RemoveWhatTheArchiveLacks(volume, replaced, brought, report.removed); !removed.ok()) {
    return removed;
  }

  const OpenCopyContent open = [&](const CopyItem& item, std::unique_ptr<ByteSource>& content) {
    const Source& source = sources[item.source];
    if (const auto in = inflated.find(item.source); in != inflated.end()) {
      content = std::make_unique<BytesSource>(in->second);
    } else if (source.entry != nullptr) {
      content = std::make_unique<EntrySource>(*archive, *source.entry);
    } else if (source.volume != nullptr) {
      content = std::make_unique<VolumeFileSource>(*source.volume, source.named, item.sizeBytes);
    } else {
      return OpenHostNode(*source.file, content);
    }
    return Outcome::Success();
  };
  CopyCounts counts;
  // Stops only where one save ends and the next begins.
  SaveId current;
  bool begun = false;
  const StopBefore stopBefore = [&](const std::string& folder) {
    const SaveId save = SaveId::OfVolumePath(folder, true);
    const bool edge = !begun || !SameSave(save, current);
    begun = true;
    current = save;
    return edge && !save.saveId.empty() && options.stopRequested && options.stopRequested();
  };
  Outcome copied = CopyPlanned(volume, items, open, options.progress, counts, stopBefore);
  if (copied.status == Status::Stopped) {
    if (Outcome removed = RemoveSavesNotBegun(volume, counts.written); !removed.ok()) copied = removed;
  }
  report.files = counts.files;
  report.replaced = counts.replaced;
  report.folders = counts.folders;
  if (copied.ok()) {
    report.written = SavesWritten(counts.written);
    if (Outcome timed = TimeReplacedSaves(volume, items, replaced); !timed.ok()) return timed;
    if (!options.titleData || titleItems.empty()) return Outcome::Success();
    // Then the title data, checked with the saves above.
    const AtVolumeRoot atRoot(volume, *options.titleData);
    CopyCounts titleCounts;
    const Outcome titleCopied = CopyPlanned(volume, titleItems, open, options.progress, titleCounts);
    report.titleDataFiles = titleCounts.files;
    report.titleDataReplaced = titleCounts.replaced;
    report.titleDataFolders = titleCounts.folders;
    return titleCopied;
  } else {
    SayWhatWasWritten(items, counts.written, report);
  }
  return copied;
}

bool IsFolder(const std::string& path) {
  return HostFactsOf(path).kind == HostFacts::Kind::Folder;
}

// What a file that is no readable ZIP is, from its first bytes and its last 64 KiB.
void SniffArchive(zip::FileSource& file, ImportReport& report) {
  report.archiveBytes = file.SizeBytes();
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(512, report.archiveBytes)));
  if (head.empty()) {
    report.archiveKind = ArchiveKind::Empty;
    return;
  }
  if (!file.ReadAt(0, head).ok()) {
    report.archiveKind = ArchiveKind::Unknown;
    return;
  }
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return head.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                                                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  std::string text;  // the start as lowered text, past a byte-order mark and white space
  for (std::uint8_t byte : head) {
    if (text.empty() && (byte == 0xEF || byte == 0xBB || byte == 0xBF || byte == ' ' || byte == '\t' || byte == '\r' ||
                         byte == '\n')) {
      continue;
    }
    text += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
  }
  if (starts("7z\xBC\xAF\x27\x1C")) {
    report.archiveKind = ArchiveKind::SevenZip;
  } else if (starts("Rar!\x1A\x07")) {
    report.archiveKind = ArchiveKind::Rar;
  } else if (starts("\x1F\x8B")) {
    report.archiveKind = ArchiveKind::Gzip;
  } else if (starts("BZh")) {
    report.archiveKind = ArchiveKind::Bzip2;
  } else if (starts(std::string_view("\xFD" "7zXZ\0", 6))) {
    report.archiveKind = ArchiveKind::Xz;
  } else if (starts("ustar", 257)) {
    report.archiveKind = ArchiveKind::Tar;
  } else if (text.starts_with("<!doctype html") || text.starts_with("<html") || text.starts_with("<head")) {
    report.archiveKind = ArchiveKind::WebPage;
  } else if (starts("PK\x03\x04")) {
    // A ZIP's end record sits in its last 64 KiB + 22 bytes; without it the file stops short.
    const std::uint64_t tail = std::min<std::uint64_t>(report.archiveBytes, 65557);
    std::vector<std::uint8_t> end(static_cast<std::size_t>(tail));
    const std::string_view record("PK\x05\x06", 4);
    const bool hasEnd = file.ReadAt(report.archiveBytes - tail, end).ok() &&
                        std::search(end.begin(), end.end(), record.begin(), record.end(), [](std::uint8_t a, char b) {
                          return a == static_cast<std::uint8_t>(b);
                        }) != end.end();
    report.archiveKind = hasEnd ? ArchiveKind::Zip : ArchiveKind::ZipCutShort;
  } else {
    report.archiveKind = ArchiveKind::Unknown;
  }
}

// One entry of the volume copied from, as an item of the copy.
void AddVolumeItem(FatxVolume& from, const std::string& path, const FatxEntry& entry, std::vector<CopyItem>& items,
                   std::vector<Source>& sources) {
  CopyItem item;
  item.volumePath = path;
  item.where = path;
  item.isFolder = entry.IsFolder();
  item.sizeBytes = entry.IsFolder() ? 0 : entry.sizeBytes;
  item.stamp = entry.times.modified;
  item.attributes = static_cast<std::uint8_t>(entry.attributes & ~kFatxFolder);
  item.source = sources.size();
  sources.push_back({nullptr, nullptr, path, {}, &from});
  items.push_back(std::move(item));
}

// The items of what a copy takes: "" every game at the root, "TITLE" a game
// with all below it, "TITLE/SAVE" a save with its game's own files beside it.
Outcome ItemsOfVolume(FatxVolume& from, const std::vector<std::string>& what, std::vector<CopyItem>& items,
                      std::vector<Source>& sources) {
  std::vector<std::string> wanted = what;
  if (wanted.empty() || std::find(wanted.begin(), wanted.end(), std::string{}) != wanted.end()) {
    wanted.clear();
    std::vector<FatxEntry> root;
    if (Outcome listed = from.List("/", root); !listed.ok()) return listed;
    for (const FatxEntry& entry : root) {
      if (entry.IsFolder() && IsTitleId(entry.name)) wanted.push_back(entry.name);
    }
  }
  std::set<std::string> taken;  // lowered paths, so a game named whole and a save of it go once
  const auto add = [&](const std::string& path, const FatxEntry& entry) {
    if (taken.insert(Lowered(path)).second) AddVolumeItem(from, path, entry, items, sources);
    return true;
  };
  for (const std::string& one : wanted) {
    const std::size_t slash = one.find('/');
    const std::string game = "/" + one.substr(0, slash);
    FatxEntry entry;
    if (Outcome stat = from.Stat(game, entry); !stat.ok()) return stat;
    if (!entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, game);
    add(game, entry);
    if (slash == std::string::npos) {
      if (Outcome walked = from.Walk(game, add); !walked.ok()) return walked;
      continue;
    }
    std::vector<FatxEntry> inGame;
    if (Outcome listed = from.List(game, inGame); !listed.ok()) return listed;
    for (const FatxEntry& file : inGame) {
      if (!file.IsFolder()) add(game + "/" + file.name, file);
    }
    const std::string save = "/" + one;
    if (Outcome stat = from.Stat(save, entry); !stat.ok()) return stat;
    if (!entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, save);
    add(save, entry);
    if (Outcome walked = from.Walk(save, add); !walked.ok()) return walked;
  }
  return Outcome::Success();
}

}  // namespace

SaveId SaveId::OfVolumePath(std::string_view path, bool isFolder) {
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  SaveId id;
  if (!names.empty()) id.titleId = std::string(names[0]);
  // A folder in a game's folder is a save; a file there is the game's own.
  if (names.size() > 2 || (names.size() == 2 && isFolder)) id.saveId = std::string(names[1]);
  return id;
}

bool SameSave(const SaveId& a, const SaveId& b) {
  return SameFatxName(a.titleId, b.titleId) && SameFatxName(a.saveId, b.saveId);
}

Outcome CopySaves(FatxVolume& from, FatxVolume& to, const std::vector<std::string>& what,
                  const ImportOptions& options, ImportReport& report) {
  report = {};
  std::vector<CopyItem> items;
  std::vector<Source> sources;
  if (Outcome gathered = ItemsOfVolume(from, what, items, sources); !gathered.ok()) return gathered;
  if (items.empty()) return Outcome::Failure(Status::NotASave, "/");
  std::vector<CopyItem> noTitleData;
  return Import(to, items, noTitleData, sources, nullptr, options, report);
}

Outcome OpenedSaveArchive::Hold(const std::string& path) {
  path_ = path;
  nodes_.clear();
  isFolder_ = IsFolder(path);
  return isFolder_ ? ListHostTree(path, nodes_) : file_.Open(path);
}

Outcome OpenedSaveArchive::Open(const std::string& path) {
  if (Outcome held = Hold(path); !held.ok() || !isFolder_) return held;
  // Each entry a path a save may have, whatever the options will be.
  std::vector<CopyItem> items;
  std::vector<CopyItem> titleItems;
  std::vector<Source> sources;
  ImportReport report;
  return ItemsOfFolder(path, {}, nodes_, items, titleItems, sources, report);
}

Outcome ImportSaves(FatxVolume& volume, const std::string& archive, const ImportOptions& options,
                    ImportReport& report) {
  report = {};
  OpenedSaveArchive opened;
  if (Outcome held = opened.Hold(archive); !held.ok()) return held;
  return ImportSaves(volume, opened, options, report);
}

Outcome ImportSaves(FatxVolume& volume, OpenedSaveArchive& opened, const ImportOptions& options,
                    ImportReport& report) {
  report = {};
  const std::string& archive = opened.Path();
  std::vector<CopyItem> items;
  std::vector<CopyItem> titleItems;  // with options.titleData: what goes into its folder
  std::vector<Source> sources;
  if (opened.isFolder_) {
    if (Outcome gathered = ItemsOfFolder(archive, options, opened.nodes_, items, titleItems, sources, report);
        !gathered.ok()) {
      return gathered;
    }
    if (items.empty() && titleItems.empty()) return Outcome::Failure(Status::NotASave, archive);
    return Import(volume, items, titleItems, sources, nullptr, options, report);
  }
  zip::FileSource& file = opened.file_;
  zip::ZipReader reader;
  if (Outcome read = reader.Open(file, archive); !read.ok()) {
    if (read.status == Status::ArchiveBroken) SniffArchive(file, report);
    return read;
  }
  if (!options.game.empty()) return Outcome::Failure(Status::NotAByteStream, archive);  // --game takes a folder
  if (Outcome gathered = ItemsOfZip(reader, options, items, titleItems, sources, report); !gathered.ok()) {
    return gathered;
  }
  return Import(volume, items, titleItems, sources, &reader, options, report);
}

}  // namespace kallowen
