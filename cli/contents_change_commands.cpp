// SPDX-License-Identifier: GPL-3.0-or-later
// The memory unit's contents: copying in and out, folders, removal. Every
// command that changes a volume ends with the volume check.
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "cli/contents_commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "cli/host_files.h"
#include "core/stdio_file.h"
#include "volume/display_text.h"

namespace kallowen::cli {
namespace {

namespace fs = std::filesystem;

std::string JoinOnVolume(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// The last name of a path on the volume; "" for the root.
std::string LastName(const std::string& path) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
}

struct Counts {
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::uint64_t bytes = 0;

  std::string Text() const {
    return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(folders) +
           (folders == 1 ? " folder, " : " folders, ") + std::to_string(bytes) + " bytes";
  }
};

// A failure of a change already under way: said, then the check, whose
// report tells what the volume holds now; the failure's code stands.
ExitCode FailPartway(ContentsVolume& opened, const Outcome& outcome, const std::string& drive, Side side) {
  const ExitCode code = FailOnVolume(outcome, drive, side);
  CloseAndCheck(opened);
  return code;
}

Outcome PutTree(FatxVolume& volume, const fs::path& source, const std::string& target, bool replace, Counts& counts) {
  std::error_code error;
  if (fs::is_directory(source, error)) {
    FatxEntry existing;
    const Outcome there = volume.Stat(target, existing);
    if (there.ok() && !existing.IsFolder()) return Outcome::Failure(Status::AlreadyExists, target);
    if (!there.ok()) {
      if (Outcome made = volume.MakeFolder(target, FatxTimes::AllAt(ModifiedStampOf(source))); !made.ok()) {
        return made;
      }
      ++counts.folders;
    }
    std::vector<fs::path> children;
    for (const fs::directory_entry& child : fs::directory_iterator(source, error)) children.push_back(child.path());
    if (error) return Outcome::Failure(Status::ReadFailed, Utf8Of(source), error.value());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
      if (Outcome outcome = PutTree(volume, child, JoinOnVolume(target, Utf8Of(child.filename())), replace, counts);
          !outcome.ok()) {
        return outcome;
      }
    }
    return Outcome::Success();
  }
  HostFileSource file;
  if (Outcome outcome = file.Open(Utf8Of(source)); !outcome.ok()) return outcome;
  const FatxFileInfo info{kFatxArchive, FatxTimes::AllAt(ModifiedStampOf(source))};
  if (Outcome outcome = volume.PutFile(target, file, info, replace); !outcome.ok()) return outcome;
  ++counts.files;
  counts.bytes += file.SizeBytes();
  return Outcome::Success();
}

// Writes the volume's file `path` into the host file `dest`, its time kept.
Outcome GetFile(FatxVolume& volume, const std::string& path, const FatxEntry& entry, const fs::path& dest) {
  StdioFile file;
  const std::string destText = Utf8Of(dest);
  if (Outcome outcome = file.Open(destText, "w+b"); !outcome.ok()) return outcome;
  if (Outcome outcome = volume.ReadFile(path, file); !outcome.ok()) return outcome;
  if (Outcome outcome = file.Close(); !outcome.ok()) return outcome;
  SetModifiedTime(dest, entry.times.modified);
  return Outcome::Success();
}

}  // namespace

ExitCode RunGet(const ContentsOptions& options, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, false, failed)) return failed;
  const std::string& path = options.operands[0];
  fs::path dest = HostPath(options.operands[1]);
  FatxEntry entry;
  if (const Outcome outcome = opened.volume.Stat(path, entry); !outcome.ok()) {
    return FailOnVolume(outcome, options.drive, Side::Input);
  }
  std::error_code error;
  const std::string name = LastName(path);
  if (fs::is_directory(dest, error) && !name.empty()) dest /= HostPath(name);
  Counts counts;
  if (!entry.IsFolder()) {
    if (const Outcome outcome = GetFile(opened.volume, path, entry, dest); !outcome.ok()) {
      return FailOnVolume(outcome, options.drive, outcome.path == Utf8Of(dest) ? Side::Output : Side::Input);
    }
    counts.files = 1;
    counts.bytes = entry.sizeBytes;
  } else {
    // Folders are made as they come; their times are set last, once nothing more lands in them.
    std::vector<std::pair<fs::path, FatxStamp>> folders{{dest, entry.times.modified}};
    fs::create_directories(dest, error);
    if (error) return Fail(Outcome::Failure(Status::OpenFailed, Utf8Of(dest), error.value()), Side::Output);
    Outcome failure = Outcome::Success();
    const std::string root = path.empty() ? "/" : path;
    const std::size_t prefix = root == "/" ? 0 : JoinOnVolume(root, "").size() - 1;
    const Outcome walked = opened.volume.Walk(root, [&](const std::string& at, const FatxEntry& inner) {
      // A name FATX does not allow ("..", '/', '\\', ':') would lead outside DEST: never written.
      const std::string relative = at.substr(prefix + 1);
      fs::path host = dest;
      std::size_t from = 0;
      while (from <= relative.size()) {
        const std::size_t slash = std::min(relative.find('/', from), relative.size());
        const std::string part = relative.substr(from, slash - from);
        if (!IsValidFatxName(part)) {
          failure = Outcome::Failure(Status::BadName, at);
          return false;
        }
        host /= HostPath(part);
        from = slash + 1;
      }
      if (inner.IsFolder()) {
        fs::create_directories(host, error);
        if (error) {
          failure = Outcome::Failure(Status::OpenFailed, Utf8Of(host), error.value());
          return false;
        }
        folders.emplace_back(host, inner.times.modified);
        ++counts.folders;
        return true;
      }
      failure = GetFile(opened.volume, at, inner, host);
      ++counts.files;
      counts.bytes += inner.sizeBytes;
      return failure.ok();
    });
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) SetModifiedTime(it->first, it->second);
    const Outcome& outcome = walked.ok() ? failure : walked;
    if (!outcome.ok()) {
      const bool hostSide = outcome.status == Status::OpenFailed || outcome.status == Status::WriteFailed ||
                            outcome.status == Status::FlushFailed;
      return FailOnVolume(outcome, options.drive, hostSide ? Side::Output : Side::Input);
    }
  }
  std::printf("got %s from %s:%s into %s\n", counts.Text().c_str(), options.drive.c_str(),
              EscapeForDisplay(path).c_str(), Utf8Of(dest).c_str());
  return kExitOk;
}

ExitCode RunPut(const ContentsOptions& options, const AccessContext& context) {
  const std::vector<std::string> sources(options.operands.begin(), options.operands.end() - 1);
  const std::string& target = options.operands.back();
  for (const std::string& source : sources) {
    std::error_code error;
    if (!fs::exists(HostPath(source), error)) {
      return Fail(Outcome::Failure(Status::OpenFailed, source, error ? error.value() : ENOENT), Side::Input);
    }
  }
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, true, failed)) return failed;

  // Into PATH when it is a folder; as PATH for a single source otherwise.
  FatxEntry entry;
  const Outcome there = opened.volume.Stat(target, entry);
  const bool into = there.ok() && entry.IsFolder();
  if (!into && sources.size() > 1) {
    return FailOnVolume(there.ok() ? Outcome::Failure(Status::NotAFolder, target) : there, options.drive, Side::Output);
  }
  if (const auto refused = ConfirmChange(opened, options.yes,
                                         "Put " + std::to_string(sources.size()) + (sources.size() == 1 ? " item" : " items") +
                                             " onto the memory unit on " + opened.Describe() + "?")) {
    return *refused;
  }
  Counts counts;
  for (const std::string& source : sources) {
    const fs::path host = HostPath(source);
    const std::string name = Utf8Of(host.filename().empty() ? host.parent_path().filename() : host.filename());
    const std::string at = into ? JoinOnVolume(target, name) : target;
    if (const Outcome outcome = PutTree(opened.volume, host, at, options.replace, counts); !outcome.ok()) {
      const bool hostSide = outcome.status == Status::OpenFailed || outcome.status == Status::ReadFailed ||
                            outcome.status == Status::NotAByteStream || outcome.status == Status::SourceChanged;
      const Side side = hostSide ? Side::Input : Side::Output;
      // Only a volume that took something is checked; a refusal changed nothing.
      if (counts.files + counts.folders == 0) return FailOnVolume(outcome, options.drive, side);
      return FailPartway(opened, outcome, options.drive, side);
    }
  }
  std::printf("put %s onto %s:%s\n", counts.Text().c_str(), options.drive.c_str(), EscapeForDisplay(target).c_str());
  return CloseAndCheck(opened);
}

ExitCode RunMakeFolder(const ContentsOptions& options, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, true, failed)) return failed;
  if (const auto refused = ConfirmChange(opened, options.yes,
                                         "Make the folder " + options.path + " on the memory unit on " +
                                             opened.Describe() + "?")) {
    return *refused;
  }
  const FatxTimes now = FatxTimes::AllAt(NowStamp());
  std::string at;
  std::size_t from = 0;
  const std::string& path = options.path;
  while (options.parents && from < path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) {
      at += "/" + path.substr(from, slash - from);
      FatxEntry entry;
      const Outcome there = opened.volume.Stat(at, entry);
      if (there.ok() && !entry.IsFolder()) {
        return FailPartway(opened, Outcome::Failure(Status::NotAFolder, at), options.drive, Side::Output);
      }
      if (!there.ok()) {
        if (const Outcome made = opened.volume.MakeFolder(at, now); !made.ok()) {
          return FailPartway(opened, made, options.drive, Side::Output);
        }
      }
    }
    from = slash + 1;
  }
  if (!options.parents) {
    if (const Outcome made = opened.volume.MakeFolder(path, now); !made.ok()) {
      return FailOnVolume(made, options.drive, Side::Output);
    }
  }
  std::printf("made the folder %s:%s\n", options.drive.c_str(), EscapeForDisplay(path).c_str());
  return CloseAndCheck(opened);
}

ExitCode RunRemove(const ContentsOptions& options, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, true, failed)) return failed;
  FatxEntry entry;
  if (const Outcome outcome = opened.volume.Stat(options.path, entry); !outcome.ok()) {
    return FailOnVolume(outcome, options.drive, Side::Output);
  }
  if (const auto refused = ConfirmChange(opened, options.yes,
                                         "Remove " + options.path + (entry.IsFolder() && options.recursive
                                                                         ? " and everything in it"
                                                                         : "") +
                                             " from the memory unit on " + opened.Describe() + "?")) {
    return *refused;
  }
  if (const Outcome removed = opened.volume.Remove(options.path, options.recursive); !removed.ok()) {
    return FailOnVolume(removed, options.drive, Side::Output);
  }
  std::printf("removed %s:%s\n", options.drive.c_str(), EscapeForDisplay(options.path).c_str());
  return CloseAndCheck(opened);
}

}  // namespace kallowen::cli
