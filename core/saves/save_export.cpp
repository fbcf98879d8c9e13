// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/host_path.h"
#include "core/image_file.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/stdio_file.h"
#include "core/zip/zip_writer.h"

namespace kallowen {
namespace {

// Packs save folders from a FATX volume into one ZIP under a UDATA folder. ExportSaves checks the
// target path, then Plan resolves the requested names through Wanted into an ordered list of
// folders and files. Damaged files are taken out of that list, and WriteArchive streams the rest
// through EntrySink into the ZipWriter. Planning ends before the output is begun, so a malformed
// name, a missing save or refused damage stops the export with no archive begun. The ExportReport
// is filled along the way and keeps what it gathered when a later step fails.
constexpr std::string_view kUdata = "UDATA";

// A file's bytes from the volume straight into the archive's current entry.
class EntrySink final : public ByteSink {
 public:
  // Holds references only, so the writer, the progress callback and the running count must outlive
  // the sink.
  EntrySink(zip::ZipWriter& writer, const SaveProgress& progress, std::uint64_t& done, std::uint64_t total)
      : writer_(writer), progress_(progress), done_(done), total_(total) {}
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // The entry is written as one forward stream with no way to seek, so a gap or a repeated piece
    // is refused rather than stored at the wrong place.
    if (offset != next_) return Outcome::Failure(Status::SeekFailed, {});
    if (Outcome write = writer_.Write(bytes); !write.ok()) return write;
    next_ += bytes.size();
    done_ += bytes.size();
    if (progress_) progress_(done_, total_);
    return Outcome::Success();
  }

 private:
  zip::ZipWriter& writer_;
  const SaveProgress& progress_;
  // Shared by the sinks of all files, unlike next_, which counts within one: after a file of 100
  // bytes, a second of 50 reports 100 to 150 of 150.
  std::uint64_t& done_;
  std::uint64_t total_;
  std::uint64_t next_ = 0;
};

struct Planned {
  std::string volumePath;  // "/T/S/file"
  FatxEntry entry;
};

zip::DosStamp DosOf(const FatxEntry& entry) {
  return zip::DosStampFromFatx(entry.times.modified.date, entry.times.modified.time);
}

// One game the export takes: the whole of it, or some of its saves with the
// game's own files beside them.
struct WantedGame {
  std::string title;
  bool whole = false;
  std::vector<std::string> saves;
};

// Parses "", "TITLE" and "TITLE/SAVE" into games, each once and in the order
// first named; "" is every game on the volume. A game named whole takes in
// the saves also named of it, and a save named twice is taken once.
Outcome Wanted(FatxVolume& volume, const std::vector<std::string>& what, std::vector<WantedGame>& games,
               ExportReport& report) {
  bool everything = what.empty();
  // Taken by copy, as the slashes are stripped in place and the caller's list is const.
  for (std::string wanted : what) {
    while (wanted.starts_with('/')) wanted.erase(0, 1);
    while (wanted.ends_with('/')) wanted.pop_back();
    if (wanted.empty()) {
      everything = true;
      // Goes on instead of returning, so a malformed name later in the list still fails the
      // export.
      continue;
    }
    const std::size_t slash = wanted.find('/');
    const std::string title = wanted.substr(0, slash);
    // "4d530017/S1" gives title "4d530017" and save "S1"; "4d530017" alone has no slash and leaves
    // the save empty, which means the whole game.
    const std::string save = slash == std::string::npos ? std::string{} : wanted.substr(slash + 1);
    // Nothing deeper than a save can be asked for: "4d530017/S1/a.bin" leaves "S1/a.bin" here and
    // is refused.
    if (!IsTitleId(title) || save.find('/') != std::string::npos) return Outcome::Failure(Status::NotASave, "/" + wanted);
    auto game = std::find_if(games.begin(), games.end(), [&](const WantedGame& g) { return g.title == title; });
    if (game == games.end()) game = games.insert(games.end(), WantedGame{title, false, {}});
    if (save.empty()) {
      game->whole = true;
    } else if (std::find(game->saves.begin(), game->saves.end(), save) == game->saves.end()) {
      game->saves.push_back(save);
    }
  }
  if (!everything) return Outcome::Success();
  // The listing below brings every game whole, so games named one by one would only appear twice.
  games.clear();
  std::vector<FatxEntry> root;
  if (Outcome listed = volume.List("/", root); !listed.ok()) return listed;
  for (const FatxEntry& entry : root) {
    if (entry.IsFolder() && IsTitleId(entry.name)) {
      games.push_back({entry.name, true, {}});
    } else {
      // Reported only when everything is exported: files at the root, and folders whose names are
      // no title id.
      report.skipped.push_back(entry.name);
    }
  }
  return Outcome::Success();
}

// What goes into the archive, folders before their contents.
Outcome Plan(FatxVolume& volume, const std::vector<std::string>& what, std::vector<Planned>& planned,
             ExportReport& report) {
  std::vector<WantedGame> games;
  if (Outcome wanted = Wanted(volume, what, games, report); !wanted.ok()) return wanted;

  // Every name checked, as it becomes a path in the archive.
  Outcome unsafe = Outcome::Success();
  // Returning false ends the walk; the reason is left in `unsafe`, since the callback can hand
  // back only a bool.
  const auto add = [&](const std::string& path, const FatxEntry& entry) {
    if (!IsValidFatxName(entry.name)) {
      unsafe = Outcome::Failure(Status::NameDamaged, path);
      return false;
    }
    planned.push_back({path, entry});
    return true;
  };
  const auto walkInto = [&](const std::string& folder) {
    const Outcome walked = volume.Walk(folder, add);
    // A walk's own failure comes first; otherwise `unsafe` tells whether a name stopped it, and is
    // still a success when none did.
    return walked.ok() ? unsafe : walked;
  };
  for (const WantedGame& game : games) {
    const std::string folder = "/" + game.title;
    FatxEntry entry;
    if (Outcome stat = volume.Stat(folder, entry); !stat.ok()) return stat;
    if (!entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, folder);
    planned.push_back({folder, entry});
    if (game.whole) {
      if (Outcome walked = walkInto(folder); !walked.ok()) return walked;
      // Saves also named of this game are passed over, as the walk has planned them already.
      continue;
    }
    // Saves travel with their game's own files (TitleMeta.xbx, TitleImage.xbx).
    std::vector<FatxEntry> inside;
    if (Outcome listed = volume.List(folder, inside); !listed.ok()) return listed;
    for (const FatxEntry& item : inside) {
      // Folders here are the game's saves, and only those asked for are added below.
      if (!item.IsFolder() && !add(folder + "/" + item.name, item)) return unsafe;
    }
    for (const std::string& save : game.saves) {
      const std::string saveFolder = folder + "/" + save;
      FatxEntry saveEntry;
      if (Outcome stat = volume.Stat(saveFolder, saveEntry); !stat.ok()) return stat;
      if (!saveEntry.IsFolder()) return Outcome::Failure(Status::NotAFolder, saveFolder);
      planned.push_back({saveFolder, saveEntry});
      if (Outcome walked = walkInto(saveFolder); !walked.ok()) return walked;
    }
  }
  return Outcome::Success();
}

Outcome WriteArchive(FatxVolume& volume, const std::vector<Planned>& planned, zip::ZipWriter& writer,
                     const ExportOptions& options, ExportReport& report) {
  std::uint64_t total = 0, done = 0;
  // Folders count as 0 bytes, so `done` reaches `total` when the last file's last byte is written.
  for (const Planned& item : planned) total += item.entry.IsFolder() ? 0 : item.entry.sizeBytes;
  // The wrapping folder exists only in the archive, so it has no volume time to carry and is left
  // out of report.folders.
  if (Outcome folder = writer.AddFolder(kUdata, zip::DosStamp{}); !folder.ok()) return folder;
  for (const Planned& item : planned) {
    // The volume path starts with '/', so it joins without a separator: "UDATA" and
    // "/4d530017/S1/a.bin" give "UDATA/4d530017/S1/a.bin".
    const std::string name = std::string(kUdata) + item.volumePath;
    const std::uint8_t attributes = item.entry.attributes;
    if (item.entry.IsFolder()) {
      if (Outcome folder = writer.AddFolder(name, DosOf(item.entry), attributes); !folder.ok()) return folder;
      ++report.folders;
      continue;
    }
    if (Outcome begin = writer.BeginFile(name, DosOf(item.entry), attributes); !begin.ok()) return begin;
    // A new sink for each file, because its expected offset must start again at 0.
    EntrySink sink(writer, options.progress, done, total);
    if (Outcome read = volume.ReadFile(item.volumePath, sink); !read.ok()) return read;
    if (Outcome end = writer.EndFile(); !end.ok()) return end;
    ++report.files;
  }
  return writer.Finish();
}


}  // namespace

Outcome CheckExportTarget(const std::string& zipPath) {
  switch (KindOfPath(zipPath)) {
    case StdioFile::Kind::Missing: {
      // Nothing there, or a link to nothing.
      std::error_code error;
      // symlink_status looks at the link itself rather than its target. If it fails, the result is
      // no symlink and the path counts as free.
      const auto own = std::filesystem::symlink_status(HostPath(zipPath), error);
      if (std::filesystem::is_symlink(own)) return Outcome::Failure(Status::OpenFailed, zipPath, ENOENT);
      return Outcome::Success();
    }
    // An existing file is accepted, to be replaced by the finished archive.
    case StdioFile::Kind::Regular: return Outcome::Success();
    case StdioFile::Kind::Directory: return Outcome::Failure(Status::OpenFailed, zipPath, EISDIR);
    case StdioFile::Kind::BlockDevice: return Outcome::Failure(Status::TargetIsDevice, zipPath);
    case StdioFile::Kind::Other: break;
  }
  return Outcome::Failure(Status::SpecialFile, zipPath);
}

Outcome ExportSaves(FatxVolume& volume, std::string_view what, const std::string& zipPath,
                    const ExportOptions& options, ExportReport& report) {
  // An empty `what` becomes a list of one empty name, which Wanted reads as every game.
  return ExportSaves(volume, std::vector<std::string>{std::string(what)}, zipPath, options, report);
}

Outcome ExportSaves(FatxVolume& volume, const std::vector<std::string>& what, const std::string& zipPath,
                    const ExportOptions& options, ExportReport& report) {
  report = {};
  if (Outcome target = CheckExportTarget(zipPath); !target.ok()) return target;
  std::vector<Planned> planned;
  if (Outcome plan = Plan(volume, what, planned, report); !plan.ok()) return plan;
  // A damaged file's chain holds other bytes than the file's: never written as if it were whole.
  std::erase_if(planned, [&](const Planned& item) {
    // Only files are tested, so a folder stays in the archive even when each file in it is
    // dropped.
    if (item.entry.IsFolder() || !volume.ReadsDamaged(item.volumePath)) return false;
    report.damagedFiles.push_back(item.volumePath);
    return true;
  });
  // Tested after the whole plan was gone through, so the report lists every damaged file although
  // the failure names only the first.
  if (!report.damagedFiles.empty() && !options.skipDamaged) {
    return Outcome::Failure(Status::VolumeDamaged, report.damagedFiles.front());
  }

  // Placed as every output file is: written beside the target and renamed over it once complete.
  return WriteOutputFile(zipPath, [&](StdioFile& file) {
    zip::ZipWriter writer(file, zipPath);
    return WriteArchive(volume, planned, writer, options, report);
  });
}

}  // namespace kallowen
