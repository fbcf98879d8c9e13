// SPDX-License-Identifier: GPL-3.0-or-later
// The memory unit's contents: registration, and the listing.
#include "cli/contents_commands.h"

#include <algorithm>
#include <cstdio>

#include "cli/console_output.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "cli/saves_commands.h"
#include "text/display_text.h"
#include "text/format_size.h"

namespace kallowen::cli {
namespace {

// Sets up the subcommands for a unit's contents and runs the one that was parsed; the listing
// itself is done here too. The constructor ties every subcommand's options to one shared
// ContentsOptions, which the parser fills. Run() then works on a copy, turns backslashes in the
// unit's paths into slashes and hands it to the matching command. RunList opens the volume for
// reading, looks the path up, then prints one JSON array or text lines; a text listing of the root
// goes on to the games and saves.
constexpr const char* kDriveHelp =
    "A letter from `drives` (f or f:), a device path, or an image file standing in for a device";
constexpr const char* kPathHelp = "A path on the volume, '/'- or '\\'-separated (/ is the root)";

// Each flag has a fixed column, so lines align whatever is set: read-only with archive gives
// "r--a", no flags "----".
std::string Attributes(std::uint8_t attributes) {
  std::string text = "----";
  if (attributes & kFatxReadOnly) text[0] = 'r';
  if (attributes & kFatxHidden) text[1] = 'h';
  if (attributes & kFatxSystem) text[2] = 's';
  if (attributes & kFatxArchive) text[3] = 'a';
  return text;
}

// A JSON string of `text` as shown: escaped for display first, so any bytes are valid UTF-8.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : EscapeForDisplay(text)) {
    // Runs on the escaped text, so a backslash that the display escape put in is doubled as well;
    // a"b leaves as "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// `shown` is printed as it comes, so the caller must have escaped the name already.
void PrintEntry(const FatxEntry& entry, const std::string& shown, bool longListing) {
  if (!longListing) {
    PrintOut("%s%s\n", shown.c_str(), entry.IsFolder() ? "/" : "");
    return;
  }
  // Ten columns hold the largest 32-bit size, 4294967295, so the times after it stay aligned.
  PrintOut("%c%s %10u  %s  %s%s\n", entry.IsFolder() ? 'd' : '-', Attributes(entry.attributes).c_str(),
           entry.sizeBytes, StampText(entry.times.modified).c_str(), shown.c_str(), entry.IsFolder() ? "/" : "");
}

}  // namespace

std::string UnitPathAsTyped(std::string typed) {
  std::replace(typed.begin(), typed.end(), '\\', '/');
  return typed;
}

ExitCode RunList(const ContentsOptions& options, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, false, failed)) return failed;
  // PATH is optional for ls; without it the root is listed.
  const std::string path = options.path.empty() ? "/" : options.path;
  FatxEntry self;
  // The lookup comes before any output: it settles whether there is a folder to list or a single
  // file, and a wrong path fails with nothing printed.
  if (const Outcome outcome = opened.volume.Stat(path, self); !outcome.ok()) {
    return FailOnVolume(outcome, options.drive, Side::Input);
  }
  std::vector<FatxEntry> entries;
  if (self.IsFolder()) {
    if (const Outcome outcome = opened.volume.List(path, entries); !outcome.ok()) {
      return FailOnVolume(outcome, options.drive, Side::Input);
    }
  } else {
    entries.push_back(self);  // a file lists as itself, as ls does
  }
  if (options.json) {
    // This branch returns before the free-space line and the saves, so standard output holds one
    // array and nothing else; an empty folder gives [].
    PrintOut("[");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const FatxEntry& e = entries[i];
      PrintOut("%s{\"name\":%s,\"folder\":%s,\"size\":%u,\"attributes\":%u,\"modified\":\"%s\",\"created\":\"%s\","
               "\"accessed\":\"%s\"}",
               i == 0 ? "" : ",", JsonString(e.name).c_str(), e.IsFolder() ? "true" : "false", e.sizeBytes,
               static_cast<unsigned>(e.attributes), StampText(e.times.modified).c_str(),
               StampText(e.times.created).c_str(), StampText(e.times.accessed).c_str());
    }
    PrintOut("]\n");
    return kExitOk;
  }
  for (const FatxEntry& entry : entries) PrintEntry(entry, EscapeForDisplay(entry.name), options.longListing);
  if (options.longListing && self.IsFolder()) {
    // The dashboard counts space in blocks of 16 KiB.
    PrintOut("%zu %s; %llu blocks free (%s)\n", entries.size(), entries.size() == 1 ? "entry" : "entries",
             static_cast<unsigned long long>(opened.volume.FreeBytes() / (16 * 1024)),
             FormatSize(opened.volume.FreeBytes()).c_str());
  }
  // At the root, the games and saves by name (a volume's only folder named ""):
  // a console disk's are in its \UDATA.
  if (self.IsFolder() && self.name.empty()) {
    // Passing false asks for the folder only if it is there, as a listing must not create one.
    SavesFolder saves;
    if (!EnterSavesFolder(opened, options.drive, false, saves, failed)) return failed;
    // Having no saves folder is not a failure; the entries printed above are the whole answer.
    if (!saves.present) return kExitOk;
    if (const Outcome outcome = PrintGamesAndSaves(opened.volume); !outcome.ok()) {
      return FailOnVolume(outcome, options.drive, Side::Input);
    }
  }
  return kExitOk;
}

// The parser keeps references into options_, so this object must stay where it is until the
// command line has been parsed.
ContentsCommands::ContentsCommands(CLI::App& app) {
  // Subcommands share fields: ls, mkdir and rm fill `path`, while get, put and mv fill `operands`.
  // That works because Run() carries out a single command.
  ContentsOptions& o = options_;
  format_ = app.add_subcommand("format", "Make a blank memory-unit volume over all of UNIT, or an image FILE");
  format_->add_option("UNIT", o.drive, kDriveHelp)->required();
  // The field is an optional, so leaving --size out stays distinct from any value typed.
  format_->add_option("--size", o.size,
                      "An image file's size: 8M (the console's own unit) up to 64T; a new file defaults to 8M");
  format_->add_flag("--yes", o.yes, "Do not ask for confirmation");
  format_->add_flag("--hard-disk", o.hardDisk,
                    "Lay out a blank console disk: X, Y, Z, C and E at their offsets, F over the rest of a bigger "
                    "disk (a new image file: 8004132864 bytes, sparse)");

  list_ = app.add_subcommand("ls", "List a folder on the volume of UNIT");
  list_->add_option("UNIT", o.drive, kDriveHelp)->required();
  list_->add_option("PATH", o.path, kPathHelp);
  list_->add_flag("-l", o.longListing, "Attributes, size and time of change too");
  list_->add_flag("--json", o.json, "One JSON array for scripts");

  get_ = app.add_subcommand("get", "Copy a file or a folder tree from the volume of UNIT to DEST, times kept");
  get_->add_option("UNIT", o.drive, kDriveHelp)->required();
  // RunGet indexes operands 0 and 1 without a check; the exact count here is what makes that
  // valid.
  get_->add_option("PATH DEST", o.operands, "The path on the volume, then where to put it")->required()->expected(2);
  get_->add_flag("--damaged", o.damaged,
                 "Copy the files that read whole and list those whose clusters are damaged, instead of refusing");

  put_ = app.add_subcommand("put", "Copy files and folders onto the volume of UNIT, into or as PATH");
  put_->add_option("UNIT", o.drive, kDriveHelp)->required();
  // At least two, with no upper limit: after UNIT, `a b /dir` gives three operands, of which
  // RunPut takes the last as the target and the others as sources. With fewer than two there would
  // be no source.
  put_->add_option("SRC... PATH", o.operands, "The files or folders, then the path on the volume")
      ->required()
      ->expected(2, -1);
  put_->add_flag("--replace", o.replace, "Replace files of the same name");
  put_->add_flag("--yes", o.yes, "Do not ask for confirmation");

  makeFolder_ = app.add_subcommand("mkdir", "Make a folder on the volume of UNIT");
  makeFolder_->add_option("UNIT", o.drive, kDriveHelp)->required();
  makeFolder_->add_option("PATH", o.path, kPathHelp)->required();
  makeFolder_->add_flag("-p", o.parents, "Make missing parent folders too; an existing folder is no error");
  makeFolder_->add_flag("--yes", o.yes, "Do not ask for confirmation");

  remove_ = app.add_subcommand("rm", "Remove a file or a folder from the volume of UNIT");
  remove_->add_option("UNIT", o.drive, kDriveHelp)->required();
  remove_->add_option("PATH", o.path, kPathHelp)->required();
  remove_->add_flag("-r", o.recursive, "Remove a folder with everything in it");
  remove_->add_flag("--yes", o.yes, "Do not ask for confirmation");

  move_ = app.add_subcommand("mv", "Give a file or a folder on the volume of UNIT another name or folder");
  move_->add_option("UNIT", o.drive, kDriveHelp)->required();
  // Both operands are paths on the unit, unlike those of get and put, where one side is the
  // host's.
  move_->add_option("FROM TO", o.operands,
                    "The path on the volume, then its new path (into TO when TO is a folder); a change of letter "
                    "case alone renames too")
      ->required()
      ->expected(2);
  move_->add_flag("--replace", o.replace, "Replace a file of the new name");
  move_->add_flag("--yes", o.yes, "Do not ask for confirmation");
}

std::optional<ExitCode> ContentsCommands::Run(const AccessContext& context) const {
  // The paths on the unit: PATH, get's first operand, put's last one.
  ContentsOptions options = options_;
  // Covers ls, mkdir and rm; an empty path stays empty, which RunList reads as the root.
  options.path = UnitPathAsTyped(options.path);
  // DEST is left as typed because it is a host path: on POSIX a backslash can be part of a file
  // name. The emptiness test keeps front() valid.
  if (*get_ && !options.operands.empty()) options.operands.front() = UnitPathAsTyped(options.operands.front());
  // Only the last operand is on the unit; the sources before it are host paths and keep their
  // backslashes.
  if (*put_ && !options.operands.empty()) options.operands.back() = UnitPathAsTyped(options.operands.back());
  if (*move_) {
    for (std::string& operand : options.operands) operand = UnitPathAsTyped(operand);
  }
  // A subcommand converts to true when it was given on the command line, so these tests pick the
  // one parsed.
  if (*format_) return RunFormat(options, context);
  if (*list_) return RunList(options, context);
  if (*get_) return RunGet(options, context);
  if (*put_) return RunPut(options, context);
  if (*makeFolder_) return RunMakeFolder(options, context);
  if (*remove_) return RunRemove(options, context);
  if (*move_) return RunMove(options, context);
  // Nothing means that none of these commands was given, which a caller can tell apart from a
  // command that ran and returned kExitOk.
  return std::nullopt;
}

}  // namespace kallowen::cli
