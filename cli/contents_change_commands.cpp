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
#include "core/saves/copy_plan.h"
#include "core/saves/host_tree.h"
#include "core/stdio_file.h"
#include "text/display_text.h"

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

// "/a/b" for "a//b/": the form the plan compares paths in.
std::string Normalized(const std::string& path) {
  std::string normal;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) normal += "/" + path.substr(at, end - at);
    at = end + 1;
  }
  return normal.empty() ? "/" : normal;
}

// What a put copies: every source's tree, listed before the unit is opened.
struct PutSource {
  std::string name;  // the name it takes on the volume when put into a folder
  std::vector<HostNode> nodes;
};

// The sources' trees on the volume, the folder `target` holding them (`into`)
// or `target` being the single source's own path.
std::vector<CopyItem> ItemsOf(const std::vector<PutSource>& sources, const std::string& target, bool into,
                              std::vector<const HostNode*>& nodes) {
  std::vector<CopyItem> items;
  for (const PutSource& source : sources) {
    const std::string at = Normalized(into ? JoinOnVolume(target, source.name) : target);
    for (const HostNode& node : source.nodes) {
      CopyItem item;
      item.volumePath = node.relative.empty() ? at : JoinOnVolume(at, node.relative);
      item.where = item.volumePath;
      item.isFolder = node.isFolder;
      item.sizeBytes = node.sizeBytes;
      item.stamp = node.modified;
      item.source = nodes.size();
      nodes.push_back(&node);
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Writes what PlanCopy checked. A failure here is a source that changed
// since it was listed, or the medium's own.
Outcome WritePlanned(FatxVolume& volume, const std::vector<CopyItem>& items, const std::vector<const HostNode*>& nodes,
                     Counts& counts) {
  for (const CopyItem& item : items) {
    if (item.isFolder) {
      if (item.exists) continue;
      if (Outcome made = volume.MakeFolder(item.volumePath, FatxTimes::AllAt(item.stamp)); !made.ok()) return made;
      ++counts.folders;
      continue;
    }
    const HostNode& node = *nodes[item.source];
    HostFileSource file;
    // The top of a source was followed if it is a link; nothing below it is.
    if (Outcome outcome = file.Open(node.path, node.relative.empty()); !outcome.ok()) return outcome;
    if (file.SizeBytes() != node.sizeBytes) return Outcome::Failure(Status::SourceChanged, node.path);
    const FatxFileInfo info{kFatxArchive, FatxTimes::AllAt(item.stamp)};
    if (Outcome outcome = volume.PutFile(item.volumePath, file, info, item.exists); !outcome.ok()) return outcome;
    ++counts.files;
    counts.bytes += file.SizeBytes();
  }
  return Outcome::Success();
}

bool IsHostSide(Status status) {
  return status == Status::OpenFailed || status == Status::ReadFailed || status == Status::NotAByteStream ||
         status == Status::SourceChanged || status == Status::SymbolicLink || status == Status::SpecialFile ||
         status == Status::LengthUnknown;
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
  const std::vector<std::string> paths(options.operands.begin(), options.operands.end() - 1);
  const std::string& target = options.operands.back();
  // Every source's tree is looked at before the unit is opened and locked: a
  // link inside it, a FIFO or a device is refused with nothing changed.
  std::vector<PutSource> sources;
  for (const std::string& path : paths) {
    const fs::path host = HostPath(path);
    PutSource source{Utf8Of(host.filename().empty() ? host.parent_path().filename() : host.filename()), {}};
    if (const Outcome listed = ListHostTree(path, source.nodes); !listed.ok()) return Fail(listed, Side::Input);
    sources.push_back(std::move(source));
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
  if (!into) {
    // The folder PATH goes into must be there: put makes no parents.
    std::string parent = target;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    parent = parent.substr(0, parent.rfind('/') == std::string::npos ? 0 : parent.rfind('/'));
    FatxEntry folder;
    Outcome up = opened.volume.Stat(parent.empty() ? "/" : parent, folder);
    if (up.ok() && !folder.IsFolder()) up = Outcome::Failure(Status::NotAFolder, parent);
    if (!up.ok()) return FailOnVolume(up, options.drive, Side::Output);
  }
  std::vector<const HostNode*> nodes;
  std::vector<CopyItem> items = ItemsOf(sources, target, into, nodes);
  if (const Outcome plan = PlanCopy(opened.volume, items, options.replace, CopyOrder::ByDepth); !plan.ok()) {
    return FailOnVolume(plan, options.drive, Side::Output);
  }
  if (const auto refused = ConfirmChange(opened, options.yes,
                                         "Put " + std::to_string(paths.size()) + (paths.size() == 1 ? " item" : " items") +
                                             " onto the memory unit on " + opened.Describe() + "?")) {
    return *refused;
  }
  Counts counts;
  if (const Outcome outcome = WritePlanned(opened.volume, items, nodes, counts); !outcome.ok()) {
    const Side side = IsHostSide(outcome.status) ? Side::Input : Side::Output;
    // Only a volume that took something is checked; a refusal changed nothing.
    if (counts.files + counts.folders == 0) return FailOnVolume(outcome, options.drive, side);
    return FailPartway(opened, outcome, options.drive, side);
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
