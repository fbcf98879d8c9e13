// SPDX-License-Identifier: GPL-3.0-or-later
// The memory unit's contents: copying in and out, folders, removal. Every
// command that changes a volume ends with the volume check.
#include <cctype>
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "cli/check_report.h"
#include "cli/contents_commands.h"
#include "cli/console_output.h"
#include "cli/host_drive.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "cli/saves_commands.h"
#include "core/host_path.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"
#include "core/fatx_time.h"
#include "core/saves/copy_out.h"
#include "core/saves/copy_plan.h"
#include "core/saves/host_copy.h"
#include "core/saves/host_tree.h"
#include "core/stdio_file.h"
#include "text/display_text.h"

namespace kallowen::cli {
namespace {

namespace fs = std::filesystem;

// Copies files and folders between the host and a FATX volume, and makes and removes entries
// there. Each Run function opens the volume through OpenContents and returns the code left in
// `failed` when that does not succeed. Put, mkdir and rm go through ConfirmChange before their
// first write, and on success end with CloseAndCheck, whose code becomes the command's. Where put
// or mkdir -p may have stopped partway, FailPartway reports the failure and still runs the check.
std::string JoinOnVolume(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// Filled by position from the reports of get and put, so the order files, folders, bytes must stay
// as it is.
struct Counts {
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::uint64_t bytes = 0;

  // One file of 512 bytes reads "1 file, 0 folders, 512 bytes".
  std::string Text() const {
    return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(folders) +
           (folders == 1 ? " folder, " : " folders, ") + std::to_string(bytes) + " bytes";
  }
};

// A failure of a change already under way: said, then the check, whose
// report tells what the volume holds now; the failure's code stands.
ExitCode FailPartway(ContentsVolume& opened, const Outcome& outcome, const std::string& drive, Side side) {
  // Taken before the check, whose own code is dropped: a volume found in order must not turn a
  // failed copy into success.
  const ExitCode code = FailOnVolume(outcome, drive, side);
  CloseAndCheck(opened);
  return code;
}

// What a put copies: every source's tree, listed before the unit is opened.
struct PutSource {
  std::string name;  // the name it takes on the volume when put into a folder
  std::vector<HostNode> nodes;
};

// CopyPlanned reads the host and writes the volume in one call and returns a single status. The
// statuses listed here are laid to the source; any other counts as the volume's, so a new status
// for reading the host has to be added here to be reported on the right side.
bool IsHostSide(Status status) {
  return status == Status::OpenFailed || status == Status::ReadFailed || status == Status::NotAByteStream ||
         status == Status::SourceChanged || status == Status::SymbolicLink || status == Status::SpecialFile ||
         status == Status::LengthUnknown;
}

// RefuseNames prints the refused path before this text and `sameAs` straight after it, which is
// why the SameAsAnother text ends in a space: the other path completes it.
const char* WindowsFaultText(WindowsNameFault fault) {
  switch (fault) {
    case WindowsNameFault::DeviceName: return "a device's name on Windows";
    case WindowsNameFault::TrailingDotOrSpace: return "ends in a dot or a space, which Windows drops";
    case WindowsNameFault::ForbiddenCharacter: return "holds a character Windows does not allow";
    case WindowsNameFault::SameAsAnother: return "the same file on Windows as ";
    case WindowsNameFault::None: break;
  }
  return "";
}

// Names Windows would not keep: every one listed, and a way to get them.
ExitCode RefuseNames(const CopyOutReport& report, const std::string& drive) {
  PrintError("names Windows does not allow; nothing written:");
  for (const CopyOutReport::RefusedName& refused : report.refusedNames) {
    PrintErr("  %s:%s: %s%s\n", drive.c_str(), EscapeForDisplay(refused.path).c_str(),
                 WindowsFaultText(refused.fault), EscapeForDisplay(refused.sameAs).c_str());
  }
  // front() needs at least one refused name; RunGet calls this only when the list holds one.
  PrintError("get them one by one under another name: kallowen-cli get " + drive + " " +
             EscapeForDisplay(report.refusedNames.front().path) + " NEWNAME");
  return kExitRefused;
}

}  // namespace

ExitCode RunGet(const ContentsOptions& options, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, false, failed)) return failed;
  // By ids, or by the names `ls` shows for a game and its save.
  const std::string path = PathByShownNames(opened.volume, options.operands[0]);
  CopyOutReport report;
  if (const Outcome outcome =
          CopyOutOfVolume(opened.volume, path, options.operands[1], report, {.skipDamaged = options.damaged});
      !outcome.ok()) {
    if (!report.refusedNames.empty()) return RefuseNames(report, options.drive);
    if (outcome.status == Status::VolumeDamaged && !report.damagedFiles.empty()) {
      return ReportDamagedFiles(options.drive, report.damagedFiles, false);
    }
    if (!report.missingFolder.empty()) {
      // "Q:\out" with no drive Q: is missing more than a folder.
      const std::string& dest = options.operands[1];
      if (dest.size() >= 2 && dest[1] == ':' && std::isalpha(static_cast<unsigned char>(dest[0])) &&
          !DriveRootExists(dest.substr(0, 2))) {
        PrintError(dest + ": there is no drive " + dest.substr(0, 2) + "; nothing written");
        return kExitCannotWrite;
      }
      PrintError((report.folderIsFile ? "not a folder: " : "no such folder: ") + report.missingFolder +
                 "; nothing written");
      return kExitCannotWrite;
    }
    return FailOnVolume(outcome, options.drive, report.failedOnHost ? Side::Output : Side::Input);
  }
  const Counts counts{report.files, report.folders, report.bytes};
  PrintOut("got %s from %s:%s into %s\n", counts.Text().c_str(), options.drive.c_str(),
           EscapeForDisplay(path).c_str(), report.destination.c_str());
  if (!report.damagedFiles.empty()) return ReportDamagedFiles(options.drive, report.damagedFiles, true);
  return kExitOk;
}

ExitCode RunPut(const ContentsOptions& options, const AccessContext& context) {
  // All operands but the last are sources. The command line demands at least two operands, so
  // there is a source and back() is valid.
  const std::vector<std::string> paths(options.operands.begin(), options.operands.end() - 1);
  const std::string& target = options.operands.back();
  // Every source's tree is looked at before the unit is opened and locked: a
  // link inside it, a FIFO or a device is refused with nothing changed.
  std::vector<PutSource> sources;
  for (const std::string& path : paths) {
    const fs::path typed = TypedPath(path);
    // A path ending in a separator has an empty filename(), so the name comes from its parent
    // path: "games/" gives "games", the same as "games" does.
    PutSource source{Utf8OfHostPath(typed.filename().empty() ? typed.parent_path().filename() : typed.filename()), {}};
    if (const Outcome listed = ListHostTree(path, source.nodes); !listed.ok()) return Fail(listed, Side::Input);
    sources.push_back(std::move(source));
  }
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, true, failed)) return failed;

  // Into PATH when it is a folder; as PATH for a single source otherwise.
  FatxEntry entry;
  // A failure here is not yet an error, since PATH may be the name about to be made. The outcome
  // is kept because with several sources it becomes the failure reported.
  const Outcome there = opened.volume.Stat(target, entry);
  const bool into = there.ok() && entry.IsFolder();
  // Several sources cannot all become one PATH. If PATH exists it is a file and the failure is
  // NotAFolder; otherwise Stat's own failure is passed on.
  if (!into && sources.size() > 1) {
    return FailOnVolume(there.ok() ? Outcome::Failure(Status::NotAFolder, target) : there, options.drive, Side::Output);
  }
  if (!into) {
    // The folder PATH goes into must be there: put makes no parents.
    const std::string parent = FatxParentOf(NormalizedFatxPath(target));
    FatxEntry folder;
    Outcome up = opened.volume.Stat(parent, folder);
    // A file standing in the parent's place passes Stat, so it is turned into a failure that names
    // the parent.
    if (up.ok() && !folder.IsFolder()) up = Outcome::Failure(Status::NotAFolder, parent);
    if (!up.ok()) return FailOnVolume(up, options.drive, Side::Output);
  }
  // Nodes are held by pointer, so the trees in `sources` must outlive the copy and stay unchanged
  // until it ends.
  std::vector<const HostNode*> nodes;
  std::vector<CopyItem> items;
  for (const PutSource& source : sources) {
    // Into the folder "/games", a source named "save" goes to "/games/save"; into "/" it goes to
    // "/save", without a doubled slash. When PATH is not a folder, the single source takes PATH
    // itself as its name.
    AddHostTreeItems(source.nodes, into ? JoinOnVolume(target, source.name) : target, items, nodes);
  }
  // Planned before the question, so a copy that cannot be planned ends without asking the user
  // anything.
  if (const Outcome plan = PlanCopy(opened.volume, items, options.replace, CopyOrder::ByDepth); !plan.ok()) {
    return FailOnVolume(plan, options.drive, Side::Output);
  }
  // An empty result means go ahead; a value is the exit code to leave with.
  if (const auto refused = ConfirmChange(opened, options.yes,
                                         "Put " + std::to_string(paths.size()) + (paths.size() == 1 ? " item" : " items") +
                                             " onto the memory unit on " + opened.Describe() + "?")) {
    return *refused;
  }
  CopyCounts copied;
  // `copied` is read after a failure too: it decides below whether the volume has to be checked.
  const Outcome outcome = CopyPlanned(opened.volume, items, HostTreeContent(nodes), {}, copied);
  const Counts counts{copied.files, copied.folders, copied.bytes};
  if (!outcome.ok()) {
    const Side side = IsHostSide(outcome.status) ? Side::Input : Side::Output;
    // Only a volume that took something is checked; a refusal changed nothing.
    if (counts.files + counts.folders == 0) return FailOnVolume(outcome, options.drive, side);
    return FailPartway(opened, outcome, options.drive, side);
  }
  PrintOut("put %s onto %s:%s\n", counts.Text().c_str(), options.drive.c_str(), EscapeForDisplay(target).c_str());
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
  // Taken once, after the question: the wait for an answer does not age the stamp, and MakeFolders
  // gets one time for the whole path.
  const FatxTimes now = FatxTimes::AllAt(NowStamp());
  const std::string& path = options.path;
  if (options.parents) {
    // With -p, some parents may exist by the time a later one fails, so this failure goes through
    // the check; the single folder below is reported without one.
    if (const Outcome outcome = MakeFolders(opened.volume, path, now); !outcome.ok()) {
      return FailPartway(opened, outcome, options.drive, Side::Output);
    }
  } else {
    if (const Outcome made = opened.volume.MakeFolder(path, now); !made.ok()) {
      return FailOnVolume(made, options.drive, Side::Output);
    }
  }
  PrintOut("made the folder %s:%s\n", options.drive.c_str(), EscapeForDisplay(path).c_str());
  return CloseAndCheck(opened);
}

ExitCode RunRemove(const ContentsOptions& original, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, original.drive, true, failed)) return failed;
  // By ids, or by the names `ls` shows for a game and its save.
  ContentsOptions options = original;
  options.path = PathByShownNames(opened.volume, original.path);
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
  PrintOut("removed %s:%s\n", options.drive.c_str(), EscapeForDisplay(options.path).c_str());
  return CloseAndCheck(opened);
}

// Into a folder that is there already, as mv does; a path that names the
// entry itself in other letters renames it (the only way to change the case
// of a name: the mount's kernel sees both spellings as one file).
ExitCode RunMove(const ContentsOptions& original, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, original.drive, true, failed)) return failed;
  const std::string& drive = original.drive;
  const std::string from = NormalizedFatxPath(PathByShownNames(opened.volume, original.operands.front()));
  std::string to = NormalizedFatxPath(original.operands.back());
  FatxEntry moving;
  if (const Outcome outcome = opened.volume.Stat(from, moving); !outcome.ok()) {
    return FailOnVolume(outcome, drive, Side::Output);
  }
  const auto itself = [&] { return FatxNameKey(to) == FatxNameKey(from); };
  FatxEntry there;
  bool exists = opened.volume.Stat(to, there).ok();
  if (exists && there.IsFolder() && !itself()) {
    to = JoinOnVolume(to, moving.name);
    exists = opened.volume.Stat(to, there).ok();
  }
  if (to == from) {
    PrintOut("%s:%s has that path already: nothing to do\n", drive.c_str(), EscapeForDisplay(from).c_str());
    return kExitOk;
  }
  if (exists && !itself() && !original.replace) {
    return FailOnVolume(Outcome::Failure(Status::AlreadyExists, to), drive, Side::Output);
  }
  if (const auto refused = ConfirmChange(opened, original.yes,
                                         "Move " + from + " to " + to + " on the memory unit on " + opened.Describe() +
                                             "?")) {
    return *refused;
  }
  if (const Outcome moved = opened.volume.Rename(from, to); !moved.ok()) {
    // A move between folders is a copy, then a removal: cut partway by the
    // medium, the check tells what is where. A refusal wrote nothing.
    const bool partway = moved.status == Status::WriteFailed || moved.status == Status::FlushFailed ||
                         moved.status == Status::ReadFailed;
    return partway ? FailPartway(opened, moved, drive, Side::Output) : FailOnVolume(moved, drive, Side::Output);
  }
  PrintOut("moved %s:%s to %s\n", drive.c_str(), EscapeForDisplay(from).c_str(), EscapeForDisplay(to).c_str());
  return CloseAndCheck(opened);
}

}  // namespace kallowen::cli
