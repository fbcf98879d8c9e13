// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/copy_out.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fatx/path.h"
#include "core/fatx_time_host.h"
#include "core/host_path.h"
#include "core/image_file.h"
#include "core/windows_names.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;

// Passes the volume's bytes on to the output file, remembering whether the
// file refused them: the copy's failure is then the host's.
class OutputSink final : public ByteSink {
 public:
  explicit OutputSink(StdioFile& file) : file_(file) {}
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    Outcome written = file_.WriteAt(offset, bytes);
    if (!written.ok()) refused = true;
    return written;
  }
  bool refused = false;

 private:
  StdioFile& file_;
};

Outcome CopyFile(FatxVolume& volume, const std::string& path, const FatxEntry& entry, const std::string& host,
                 bool& failedOnHost) {
  bool volumeFailed = false;
  const Outcome written = WriteOutputFile(host, [&](StdioFile& file) {
    OutputSink sink(file);
    Outcome read = volume.ReadFile(path, sink);
    volumeFailed = !read.ok() && !sink.refused;
    return read;
  });
  if (!written.ok()) {
    failedOnHost = !volumeFailed;
    return written;
  }
  // A pipe or a device written in place keeps its own times.
  if (HostFactsOf(host).kind == HostFacts::Kind::File) SetModifiedTime(HostPath(host), entry.times.modified);
  return Outcome::Success();
}

// The host path of `relative` (names below the copied folder) under `top`;
// BadName for a name FATX does not allow ("..", '/', '\\', ':').
Outcome HostPathUnder(const std::string& top, const std::string& relative, const std::string& onVolume,
                     std::string& host) {
  host = top;
  for (const std::string_view name : FatxPathNames(relative)) {
    if (!IsValidFatxName(name)) return Outcome::Failure(Status::BadName, onVolume);
    host = HostPathBelow(host, name);
  }
  return Outcome::Success();
}

Outcome CopyFolder(FatxVolume& volume, const std::string& path, const FatxEntry& top, const std::string& dest,
                   CopyOutReport& report, const std::set<std::string>& leftOut) {
  // Folders get their times once nothing more lands in them.
  std::vector<std::pair<std::string, FatxStamp>> folders{{dest, top.times.modified}};
  const auto setTimes = [&] {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) SetModifiedTime(HostPath(it->first), it->second);
  };
  if (Outcome made = MakeHostFolders(dest); !made.ok()) {
    report.failedOnHost = true;
    return made;
  }
  const std::string root = path.empty() ? "/" : path;
  const std::size_t below = root.back() == '/' ? root.size() : root.size() + 1;
  Outcome failure = Outcome::Success();
  const Outcome walked = volume.Walk(root, [&](const std::string& at, const FatxEntry& inner) {
    std::string host;
    failure = HostPathUnder(dest, at.substr(below), at, host);
    if (!failure.ok()) return false;
    if (inner.IsFolder()) {
      failure = MakeHostFolders(host);
      if (!failure.ok()) {
        report.failedOnHost = true;
        return false;
      }
      folders.emplace_back(host, inner.times.modified);
      ++report.folders;
      return true;
    }
    if (leftOut.count(at)) return true;
    failure = CopyFile(volume, at, inner, host, report.failedOnHost);
    ++report.files;
    report.bytes += inner.sizeBytes;
    return failure.ok();
  });
  setTimes();
  return walked.ok() ? failure : walked;
}

// Like cp, get makes no folders on the way to its destination: a typing
// error in the folder's name must not leave a new tree somewhere.
Outcome CheckDestinationFolder(const std::string& dest, CopyOutReport& report) {
  const fs::path typed = TypedPath(dest);
  const fs::path named = typed.has_filename() ? typed : typed.parent_path();
  const fs::path folder = named.parent_path();
  if (folder.empty() || folder == named) return Outcome::Success();
  const std::string shown = Utf8OfHostPath(folder);
  const HostFacts facts = HostFactsOf(shown);
  if (facts.kind == HostFacts::Kind::Folder) return Outcome::Success();
  report.missingFolder = shown;
  report.folderIsFile = facts.kind != HostFacts::Kind::Missing;
  report.failedOnHost = true;
  return Outcome::Failure(Status::OpenFailed, report.missingFolder, report.folderIsFile ? ENOTDIR : ENOENT);
}

// Every name the copy takes from the volume, checked against Windows' rules
// before the first file is written: Windows would write nothing for "AUX"
// yet report success, and write "a." and "a" onto one file.
Outcome CheckNamesForWindows(FatxVolume& volume, const std::string& path, const FatxEntry& entry, bool topNamed,
                             CopyOutReport& report) {
  std::vector<std::string> relative;  // as the host will see them, below the destination's folder
  std::vector<std::string> onVolume;
  const std::vector<std::string_view> names = FatxPathNames(path);
  const std::string top = topNamed ? std::string(names.back()) : std::string();
  if (topNamed) {
    relative.push_back(top);
    onVolume.push_back(NormalizedFatxPath(path));
  }
  if (entry.IsFolder()) {
    const std::string root = path.empty() ? "/" : path;
    const std::size_t below = root.back() == '/' ? root.size() : root.size() + 1;
    const Outcome walked = volume.Walk(root, [&](const std::string& at, const FatxEntry&) {
      const std::string inner = at.substr(below);
      relative.push_back(top.empty() ? inner : top + "/" + inner);
      onVolume.push_back(at);
      return true;
    });
    if (!walked.ok()) return walked;
  }
  for (const WindowsNameRefusal& refusal : WindowsNameRefusals(relative)) {
    report.refusedNames.push_back({onVolume[refusal.index], refusal.fault,
                                   refusal.fault == WindowsNameFault::SameAsAnother ? onVolume[refusal.sameAs] : ""});
  }
  if (report.refusedNames.empty()) return Outcome::Success();
  return Outcome::Failure(Status::BadName, report.refusedNames.front().path);
}

// The files the copy takes that the check found damaged.
Outcome DamagedFilesIn(FatxVolume& volume, const std::string& path, const FatxEntry& entry,
                       std::vector<std::string>& damaged) {
  if (!entry.IsFolder()) {
    if (volume.ReadsDamaged(path)) damaged.push_back(path);
    return Outcome::Success();
  }
  return volume.Walk(path.empty() ? "/" : path, [&](const std::string& at, const FatxEntry& inner) {
    if (!inner.IsFolder() && volume.ReadsDamaged(at)) damaged.push_back(at);
    return true;
  });
}

}  // namespace

Outcome CopyOutOfVolume(FatxVolume& volume, const std::string& path, const std::string& destination,
                        CopyOutReport& report, const CopyOutOptions& options) {
  report = {};
  FatxEntry entry;
  if (Outcome outcome = volume.Stat(path, entry); !outcome.ok()) return outcome;
  std::string dest = destination;
  const std::vector<std::string_view> names = FatxPathNames(path);
  const bool into = HostFactsOf(dest).kind == HostFacts::Kind::Folder;
  if (into && !names.empty()) dest = HostPathBelow(dest, names.back());
  report.destination = dest;
  if (!into) {
    if (Outcome outcome = CheckDestinationFolder(dest, report); !outcome.ok()) return outcome;
  }
  if (HostKeepsWindowsNames()) {
    if (Outcome outcome = CheckNamesForWindows(volume, path, entry, into && !names.empty(), report); !outcome.ok()) {
      return outcome;
    }
  }
  if (Outcome outcome = DamagedFilesIn(volume, path, entry, report.damagedFiles); !outcome.ok()) return outcome;
  if (!report.damagedFiles.empty() && !options.skipDamaged) {
    return Outcome::Failure(Status::VolumeDamaged, report.damagedFiles.front());
  }
  const std::set<std::string> leftOut(report.damagedFiles.begin(), report.damagedFiles.end());
  if (entry.IsFolder()) return CopyFolder(volume, path, entry, dest, report, leftOut);
  if (!leftOut.empty()) return Outcome::Success();  // the one file is damaged: nothing to copy
  if (Outcome outcome = CopyFile(volume, path, entry, dest, report.failedOnHost); !outcome.ok()) return outcome;
  report.files = 1;
  report.bytes = entry.sizeBytes;
  return Outcome::Success();
}

}  // namespace kallowen
