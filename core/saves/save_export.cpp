#include <cerrno>

#include "core/interrupt_cleanup.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/stdio_file.h"
#include "core/zip/zip_writer.h"

namespace kallowen {
namespace {

constexpr std::string_view kUdata = "UDATA";

// A file's bytes from the volume straight into the archive's current entry.
class EntrySink final : public ByteSink {
 public:
  EntrySink(zip::ZipWriter& writer, const SaveProgress& progress, std::uint64_t& done, std::uint64_t total)
      : writer_(writer), progress_(progress), done_(done), total_(total) {}
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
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

// What goes into the archive, folders before their contents.
Outcome Plan(FatxVolume& volume, std::string_view what, std::vector<Planned>& planned, ExportReport& report) {
  std::string wanted(what);
  while (wanted.starts_with('/')) wanted.erase(0, 1);
  while (wanted.ends_with('/')) wanted.pop_back();
  const std::size_t slash = wanted.find('/');
  const std::string title = wanted.substr(0, slash);
  const std::string save = slash == std::string::npos ? std::string{} : wanted.substr(slash + 1);

  std::vector<std::string> games;
  if (title.empty()) {
    std::vector<FatxEntry> root;
    if (Outcome listed = volume.List("/", root); !listed.ok()) return listed;
    for (const FatxEntry& entry : root) {
      if (entry.IsFolder() && IsTitleId(entry.name)) {
        games.push_back(entry.name);
      } else {
        report.skipped.push_back(entry.name);
      }
    }
  } else {
    if (!IsTitleId(title) || save.find('/') != std::string::npos) return Outcome::Failure(Status::NotASave, "/" + wanted);
    games.push_back(title);
  }

  const auto walkInto = [&](const std::string& folder) {
    return volume.Walk(folder, [&](const std::string& path, const FatxEntry& entry) {
      planned.push_back({path, entry});
      return true;
    });
  };
  for (const std::string& game : games) {
    const std::string folder = "/" + game;
    FatxEntry entry;
    if (Outcome stat = volume.Stat(folder, entry); !stat.ok()) return stat;
    if (!entry.IsFolder()) return Outcome::Failure(Status::NotAFolder, folder);
    planned.push_back({folder, entry});
    if (save.empty()) {
      if (Outcome walked = walkInto(folder); !walked.ok()) return walked;
      continue;
    }
    // One save travels with its game's own files (TitleMeta.xbx, TitleImage.xbx).
    std::vector<FatxEntry> inside;
    if (Outcome listed = volume.List(folder, inside); !listed.ok()) return listed;
    for (const FatxEntry& item : inside) {
      if (!item.IsFolder()) planned.push_back({folder + "/" + item.name, item});
    }
    const std::string saveFolder = folder + "/" + save;
    FatxEntry saveEntry;
    if (Outcome stat = volume.Stat(saveFolder, saveEntry); !stat.ok()) return stat;
    if (!saveEntry.IsFolder()) return Outcome::Failure(Status::NotAFolder, saveFolder);
    planned.push_back({saveFolder, saveEntry});
    if (Outcome walked = walkInto(saveFolder); !walked.ok()) return walked;
  }
  return Outcome::Success();
}

Outcome WriteArchive(FatxVolume& volume, const std::vector<Planned>& planned, zip::ZipWriter& writer,
                     const ExportOptions& options, ExportReport& report) {
  std::uint64_t total = 0, done = 0;
  for (const Planned& item : planned) total += item.entry.IsFolder() ? 0 : item.entry.sizeBytes;
  if (Outcome folder = writer.AddFolder(kUdata, zip::DosStamp{}); !folder.ok()) return folder;
  for (const Planned& item : planned) {
    const std::string name = std::string(kUdata) + item.volumePath;
    const std::uint8_t attributes = item.entry.attributes;
    if (item.entry.IsFolder()) {
      if (Outcome folder = writer.AddFolder(name, DosOf(item.entry), attributes); !folder.ok()) return folder;
      ++report.folders;
      continue;
    }
    if (Outcome begin = writer.BeginFile(name, DosOf(item.entry), attributes); !begin.ok()) return begin;
    EntrySink sink(writer, options.progress, done, total);
    if (Outcome read = volume.ReadFile(item.volumePath, sink); !read.ok()) return read;
    if (Outcome end = writer.EndFile(); !end.ok()) return end;
    ++report.files;
  }
  return writer.Finish();
}

std::size_t LeafStart(const std::string& path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("\\/");
#else
  const std::size_t separator = path.rfind('/');
#endif
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

Outcome ExportSaves(FatxVolume& volume, std::string_view what, const std::string& zipPath,
                    const ExportOptions& options, ExportReport& report) {
  report = {};
  std::vector<Planned> planned;
  if (Outcome plan = Plan(volume, what, planned, report); !plan.ok()) return plan;

  // Written beside the target and renamed over it once complete.
  const std::size_t leaf = LeafStart(zipPath);
  const std::string temporary = zipPath.substr(0, leaf) + "." + zipPath.substr(leaf) + ".partial";
  StdioFile file;
  PendingTemporary pending;
  {
    InterruptsHeld held;
    RemoveFile(temporary);  // what an earlier export left, killed outright
    if (Outcome created = CreateLike(file, temporary, FactsOfPath(zipPath)); !created.ok()) {
      return Outcome::Failure(Status::OpenFailed, zipPath, created.osError);
    }
    pending.Set(temporary.c_str());
  }
  zip::ZipWriter writer(file, zipPath);
  Outcome written = WriteArchive(volume, planned, writer, options, report);
  if (written.ok()) written = file.Flush();
  if (written.ok()) written = file.Close();
  if (written.ok()) {
    InterruptsHeld held;
    written = RenameOver(temporary, zipPath);
    if (written.ok()) {
      pending.Clear();
      SyncDirectory(zipPath.substr(0, leaf));
      return Outcome::Success();
    }
  }
  file.Close();
  InterruptsHeld held;
  RemoveFile(temporary);
  pending.Clear();
  if (written.path.empty()) written.path = zipPath;
  return written;
}

}  // namespace kallowen
