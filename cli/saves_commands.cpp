// SPDX-License-Identifier: GPL-3.0-or-later
// Saves: the games-and-saves listing for `ls`, `import` and `export`.
#include "cli/saves_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/check_report.h"
#include "cli/console_output.h"
#include "cli/contents_commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "core/host_path.h"
#include "cli/question.h"
#include "cli/terminal.h"
#include "core/stdio_file.h"
#include "core/display_width.h"
#include "core/image_file.h"
#include "core/image_kind.h"
#include "core/interrupt_cleanup.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/saves/saves_listing.h"
#include "core/stdio_file.h"
#include "text/display_text.h"
#include "text/format_size.h"
#include "volume/drive_list.h"
#include "volume/saves_root.h"

namespace kallowen::cli {
namespace {

constexpr const char* kDriveHelp =
    "A letter from `drives` (f or f:), a device path, or an image file standing in for a device";

std::string Shown(const std::string& name, const std::string& id) {
  // The id is escaped like the name, since a save's id is text from the volume too.
  return name.empty() ? EscapeForDisplay(id) : EscapeForDisplay(name);
}

// "Metal Arms / 'Hack'" for a save on the unit, the ids where no name is stored.
std::string SaveTitle(FatxVolume& volume, const SaveId& id) {
  std::string game = EscapeForDisplay(id.titleId);
  std::string save = EscapeForDisplay(id.saveId);
  std::vector<GameListing> games;
  if (ListSaves(volume, games).ok()) {
    for (const GameListing& listed : games) {
      if (!SameFatxName(listed.titleId, id.titleId)) continue;
      game = Shown(listed.name, listed.titleId);
      for (const SaveListing& one : listed.saves) {
        if (SameFatxName(one.id, id.saveId)) save = Shown(one.name, one.id);
      }
    }
  }
  return id.saveId.empty() ? game : game + " / '" + save + "'";
}

// A name the archive holds twice with different contents: both copies, and
// how to take one where they are two copies of a save.
ExitCode FailTwice(const ImportClash& clash, const SavesOptions& options) {
  const std::string archive = EscapeForDisplay(options.archive);
  const std::string first = EscapeForDisplay(clash.copies.at(0));
  const std::string second = EscapeForDisplay(clash.copies.at(1));
  if (clash.roots.at(0) == clash.roots.at(1)) {
    PrintError(archive + " holds " + first + " and " + second +
               ", one name on a memory unit, with different contents; nothing imported");
    return kExitNotOnVolume;
  }
  const auto folder = [](const std::string& root) { return root.empty() ? std::string(".") : EscapeForDisplay(root); };
  PrintError(archive + " holds the save " + EscapeForDisplay(clash.save.titleId + "/" + clash.save.saveId) +
             " twice, with different contents: " + first + " and " + second + "; nothing imported (add --from " +
             folder(clash.roots.at(0)) + " or --from " + folder(clash.roots.at(1)) + " to take one)");
  return kExitNotOnVolume;
}

std::string LowerAscii(const std::string& text) { return FatxNameKey(text); }

// What export was given, by id or by the name the dashboard shows (any
// letter case), as the ids "TITLE" or "TITLE/SAVE". Nothing: the failure
// was printed and `failed` holds its exit code.
std::optional<std::string> ResolveExported(FatxVolume& volume, const std::string& what, const std::string& drive,
                                           ExitCode& failed, const std::string& verb = "export") {
  if (what.empty()) return what;
  std::vector<GameListing> games;
  if (const Outcome listed = ListSaves(volume, games); !listed.ok()) {
    failed = FailOnVolume(listed, drive, Side::Input);
    return std::nullopt;
  }
  const std::size_t slash = what.find('/');
  const std::string gameWanted = LowerAscii(what.substr(0, slash));
  const std::string saveWanted = slash == std::string::npos ? std::string{} : LowerAscii(what.substr(slash + 1));
  std::vector<std::string> found;   // ids
  std::vector<std::string> shown;   // as the listing names them
  for (const GameListing& game : games) {
    if (LowerAscii(game.titleId) != gameWanted && LowerAscii(game.name) != gameWanted) continue;
    if (slash == std::string::npos) {
      found.push_back(game.titleId);
      shown.push_back(game.titleId + " " + Shown(game.name, game.titleId));
      continue;
    }
    for (const SaveListing& save : game.saves) {
      if (LowerAscii(save.id) != saveWanted && LowerAscii(save.name) != saveWanted) continue;
      found.push_back(game.titleId + "/" + save.id);
      shown.push_back(game.titleId + "/" + EscapeForDisplay(save.id) + " " + Shown(game.name, game.titleId) + " / '" +
                      Shown(save.name, save.id) + "'");
    }
  }
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    PrintError("nothing to " + verb + ": no " + std::string(slash == std::string::npos ? "game" : "save") + " '" +
               EscapeForDisplay(what) + "' on " + drive + " (`kallowen-cli ls " + drive + "` lists them)");
    failed = kExitNotOnVolume;
    return std::nullopt;
  }
  std::string candidates;
  for (const std::string& one : shown) candidates += (candidates.empty() ? "" : "; ") + one;
  PrintError("'" + EscapeForDisplay(what) + "' names " + std::to_string(found.size()) +
             " on " + drive + ": " + candidates + "; give the id");
  failed = kExitNotOnVolume;
  return std::nullopt;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A failure that names the archive or a file of it is printed as it is; one
// that names a path on the volume gets the drive in front, as the contents'
// commands print theirs. An entry's name may hold any byte, a NUL or an
// escape sequence included: shown escaped, as the volume's names are.
// What a file that is not a readable ZIP is, and what to do about it.
std::string ArchiveKindText(const ImportReport& report) {
  switch (report.archiveKind) {
    case ArchiveKind::SevenZip: return "a 7z archive, not a ZIP: unpack it and import the folder";
    case ArchiveKind::Rar: return "a RAR archive, not a ZIP: unpack it and import the folder";
    case ArchiveKind::Gzip: return "a gzip file (or .tar.gz), not a ZIP: unpack it and import the folder";
    case ArchiveKind::Bzip2: return "a bzip2 file, not a ZIP: unpack it and import the folder";
    case ArchiveKind::Xz: return "an xz file, not a ZIP: unpack it and import the folder";
    case ArchiveKind::Tar: return "a tar archive, not a ZIP: unpack it and import the folder";
    case ArchiveKind::WebPage: return "a web page, not an archive: the download failed";
    case ArchiveKind::ZipCutShort:
      return "a ZIP cut short after " + FormatSize(report.archiveBytes) + " (its end is missing): download it again";
    case ArchiveKind::Empty: return "an empty file, not an archive";
    case ArchiveKind::Unknown:  // as a damaged ZIP: nothing more is known
    case ArchiveKind::Zip: break;
  }
  return "";
}

std::string NamesList(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + EscapeForDisplay(name);
  return text;
}

// Which copy of a save is newer: "the unit's is from 2018-03-01, 64.0 KiB, the archive's from 2017-06-12, 48.0 KiB".
std::string NewerText(const ImportClash& clash) {
  const auto day = [](FatxStamp stamp) {
    const CivilTime civil = stamp.ToCivil();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", civil.year, civil.month, civil.day);
    return std::string(text);
  };
  const bool unitNewer = clash.unitStamp.date != clash.archiveStamp.date ? clash.unitStamp.date > clash.archiveStamp.date
                                                                          : clash.unitStamp.time > clash.archiveStamp.time;
  // With the two copies' sizes, where the import counted them: "…, 64.0 KiB".
  const auto size = [&clash](std::uint64_t bytes) {
    return clash.unitBytes + clash.archiveBytes == 0 ? std::string() : ", " + FormatSize(bytes);
  };
  std::string text = "the unit's is from " + day(clash.unitStamp) + size(clash.unitBytes) + ", the archive's from " +
                     day(clash.archiveStamp) + size(clash.archiveBytes);
  if (clash.unitStamp == clash.archiveStamp) return text;
  return text + (unitNewer ? ": the unit's is newer" : ": the archive's is newer");
}

ExitCode FailImport(const Outcome& outcome, const SavesOptions& options, const ImportReport& report,
                    FatxVolume* volume) {
  if (outcome.status == Status::NotASave && outcome.path == options.archive) {
    const std::string held = NamesList(report.leftOut);
    const bool saveAlone = std::any_of(report.leftOut.begin(), report.leftOut.end(), [](const std::string& name) {
      return SameFatxName(name, kSaveMetaFile);
    });
    std::string line = "no game folder in " + EscapeForDisplay(options.archive) + " (it holds: " +
                       (held.empty() ? std::string("nothing") : held) + ")";
    if (!report.titleData.empty()) line += "; only title data (" + NamesList(report.titleData) + "), no save";
    line += "; nothing imported";
    // A save's folder alone: its game's folder is what is missing.
    if (saveAlone) line += " (it is a save's folder without its game's: add --game TITLEID to put it into that game)";
    PrintError(line);
    return ExitCodeFor(outcome, Side::Input);
  }
  if (outcome.status == Status::ArchiveBroken && outcome.path == options.archive &&
      report.archiveKind != ArchiveKind::Zip && report.archiveKind != ArchiveKind::Unknown) {
    PrintError(EscapeForDisplay(options.archive) + ": " + ArchiveKindText(report) + "; nothing imported");
    return ExitCodeFor(outcome, Side::Input);
  }
  if (outcome.status == Status::AlreadyExists && !report.clashes.empty()) {
    const ImportClash& clash = report.clashes.front();
    if (clash.kind == ClashKind::TwiceInArchive) return FailTwice(clash, options);
    // A save whose files differ from the archive's: named as the dashboard names it.
    if (clash.kind == ClashKind::SaveDiffers && volume != nullptr) {
      PrintError(SaveTitle(*volume, clash.save) + " is on the unit already, with other contents (" +
                 NewerText(clash) + "); nothing imported (add --replace to replace that save's files)");
      return ExitCodeFor(outcome, Side::Output);
    }
  }
  if (outcome.status == Status::AlreadyExists && report.titleDataDiffers) {
    PrintError(options.drive + ":" + EscapeForDisplay(outcome.path) +
               ": title data on the disk already, with other contents; nothing imported (add --replace to replace it)");
    return ExitCodeFor(outcome, Side::Output);
  }
  if (outcome.path.starts_with(options.archive)) {
    Outcome shown = outcome;
    shown.path = EscapeForDisplay(outcome.path);
    return Fail(shown, Side::Input);
  }
  return FailOnVolume(outcome, options.drive, Side::Output);
}

// The games by id and, where the unit names them, by name: "4d530004 (Sarnvik Racing)".
std::string TitleList(FatxVolume& volume, const std::vector<std::string>& ids) {
  std::vector<GameListing> games;
  (void)ListSaves(volume, games);  // without it the ids alone
  std::string text;
  for (const std::string& id : ids) {
    std::string shown = id;
    for (const GameListing& game : games) {
      if (SameFatxName(game.titleId, id) && !game.name.empty()) shown += " (" + EscapeForDisplay(game.name) + ")";
    }
    text += (text.empty() ? "" : ", ") + shown;
  }
  return text;
}

// What an import cut partway wrote: the saves written whole, the one it stopped in.
std::string WrittenText(const ImportReport& report) {
  std::size_t saves = 0;
  for (const SaveId& save : report.written) saves += save.saveId.empty() ? 0 : 1;
  std::string text = std::to_string(saves) + " of " + Plural(report.savesToWrite, "save", "saves") + " imported whole";
  if (report.cutShort) {
    text += ", " + EscapeForDisplay(report.cutShort->titleId + "/" + report.cutShort->saveId) + " partly";
  }
  return text + " (" + Plural(report.files, "file", "files") + " written)";
}

}  // namespace

std::string PathByShownNames(FatxVolume& volume, const std::string& path) {
  std::vector<std::string> names;
  for (const std::string_view name : FatxPathNames(path)) names.emplace_back(name);
  if (names.empty()) return path;
  FatxEntry there;
  if (volume.Stat("/" + names[0], there).ok()) return path;  // an id, or a name of the root's own
  std::vector<GameListing> games;
  if (!ListSaves(volume, games).ok()) return path;
  const GameListing* game = nullptr;
  for (const GameListing& one : games) {
    if (one.name.empty() || LowerAscii(one.name) != LowerAscii(names[0])) continue;
    if (game != nullptr) return path;  // two games of that name: only the id tells them apart
    game = &one;
  }
  if (game == nullptr) return path;
  names[0] = game->titleId;
  if (names.size() > 1 && !volume.Stat("/" + names[0] + "/" + names[1], there).ok()) {
    const SaveListing* save = nullptr;
    for (const SaveListing& one : game->saves) {
      if (one.name.empty() || LowerAscii(one.name) != LowerAscii(names[1])) continue;
      if (save != nullptr) return path;
      save = &one;
    }
    if (save != nullptr) names[1] = save->id;
  }
  std::string byIds;
  for (const std::string& name : names) byIds += "/" + name;
  return byIds;
}

// "12,345 blocks free (192.9 MiB)", as the saves window words it: the dashboard counts blocks of 16 KiB.
std::string FreeBlocksText(std::uint64_t freeBytes) {
  constexpr std::uint64_t kDashboardBlockBytes = 16 * 1024;
  const std::uint64_t blocks = freeBytes / kDashboardBlockBytes;
  std::string digits = std::to_string(blocks);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits + (blocks == 1 ? " block" : " blocks") + " free (" + FormatSize(freeBytes) + ")";
}

Outcome PrintGamesAndSaves(FatxVolume& volume) {
  std::vector<GameListing> games;
  if (Outcome listed = ListSaves(volume, games); !listed.ok()) return listed;
  // A unit's listing ends with its free space, as the saves window's line says it.
  const std::string free = FreeBlocksText(volume.FreeBytes());
  if (games.empty()) {
    PrintOut("\n%s\n", free.c_str());
    return Outcome::Success();
  }
  PrintOut("\ngames:\n");
  for (const GameListing& game : games) {
    // Padded by the columns a name shows: a kanji takes two, and "™" three bytes.
    PrintOut("%s  %s %10s\n", game.titleId.c_str(), PaddedToColumns(Shown(game.name, game.titleId), 40).c_str(),
             FormatSize(game.sizeBytes).c_str());
    for (const SaveListing& save : game.saves) {
      PrintOut("  %s %s %10s  %s\n", PaddedToColumns(EscapeForDisplay(save.id), 14).c_str(),
               PaddedToColumns(Shown(save.name, save.id), 34).c_str(), FormatSize(save.sizeBytes).c_str(),
               StampText(save.modified).c_str());
    }
  }
  PrintOut("\n%s\n", free.c_str());
  return Outcome::Success();
}

ExitCode RunImport(const SavesOptions& options, const AccessContext& context) {
  if (!options.game.empty() && !IsTitleId(options.game)) {
    PrintError("--game " + EscapeForDisplay(options.game) + ": a title id is 8 hex digits, as 4d530004");
    return kExitUsage;
  }
  // A FIFO, or a link inside a folder, is refused before the unit is opened
  // and locked; the file stays open for the import, which reads it from there.
  OpenedSaveArchive archive;
  if (const Outcome held = archive.Open(options.archive); !held.ok()) {
    return FailImport(held, options, {}, nullptr);
  }
  ContentsVolume opened(context);
  // The two swapped, an archive where the unit goes: a ZIP is never a FATX
  // volume, so only a unit refused as none has its head looked at, through
  // the medium opened; one that does not open for a change (a download kept
  // read-only) is read on its own then.
  opened.sayNotAUnit = [&](bool isOpen) -> std::optional<ExitCode> {
    std::vector<std::uint8_t> head(4);
    if (KindOfPath(opened.Path()) != StdioFile::Kind::Regular) return std::nullopt;
    if (isOpen) {
      if (opened.medium.SizeBytes() < head.size() || !opened.medium.ReadAt(0, head).ok()) return std::nullopt;
    } else {
      StdioFile file;
      const bool read = file.Open(opened.Path(), "rb").ok() && file.ReadAt(0, head).ok();
      (void)file.Close();
      if (!read) return std::nullopt;
    }
    if (!IsZipHead(head)) {
      return std::nullopt;
    }
    PrintError(options.drive + " is a ZIP archive, not a memory unit: the unit comes first (kallowen-cli import "
               "UNIT ARCHIVE)");
    return kExitUsage;
  };
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, true, failed)) return failed;
  if (const auto refused = ConfirmChange(opened, options.yes, "Import " + options.archive + " onto " + opened.Describe() + "?")) {
    return *refused;
  }
  // A console disk's saves go into E:\UDATA, made for them where it is missing.
  SavesFolder saves;
  if (!EnterSavesFolder(opened, options.drive, true, saves, failed)) return failed;
  ImportOptions importOptions;
  importOptions.replace = options.replace;
  importOptions.from = options.from;
  importOptions.game = options.game;
  // A console disk's title data goes into E:\TDATA in the same import.
  importOptions.titleData = TitleDataPlaceOf(opened.session);
  ImportReport report;
  // A first Ctrl+C stops the import at the next save's edge; a second ends the program.
  const StopRequests stops;
  importOptions.stopRequested = [] { return StopRequests::Requested(); };
  if (const Outcome outcome = ImportSaves(opened.volume, archive, importOptions, report); !outcome.ok()) {
    if (outcome.status == Status::Stopped) {
      PrintError("stopped: " + WrittenText(report) + "; run the same import again to finish it");
      (void)CloseAndCheck(opened);
      return kExitCannotWrite;
    }
    if (report.files + report.folders + report.titleDataFiles + report.titleDataFolders == 0) {
      const ExitCode code = FailImport(outcome, options, report, &opened.volume);
      if (saves.created) {
        // A refused import leaves the disk as it was: the folder made for it goes again.
        opened.volume.LeaveFolder();
        if (const Outcome removed = opened.volume.Remove("/UDATA", false); !removed.ok()) {
          return FailOnVolume(removed, options.drive, Side::Output);
        }
      }
      return code;
    }
    // Cut partway: what was written is said, then the check of what the unit holds now.
    const ExitCode code = FailImport(outcome, options, report, &opened.volume);
    PrintError("stopped: " + WrittenText(report) + "; run the same import again to finish it");
    (void)CloseAndCheck(opened);
    return code;
  }
  std::string titleData;  // on a disk: what went into its TDATA
  if (importOptions.titleData && report.titleDataFiles + report.titleDataFolders != 0) {
    titleData = ", and " + Plural(report.titleDataFiles, "file", "files") + " of title data";
    if (report.titleDataReplaced != 0) titleData += " (" + std::to_string(report.titleDataReplaced) + " replaced)";
    titleData += std::string(" into ") + opened.session.Partition()->letter + ":\\TDATA";
  }
  if (report.titleIds.empty() && !titleData.empty()) {
    PrintOut("imported only title data: %s\n", titleData.substr(6).c_str());  // past ", and "
  } else {
    PrintOut("imported %s (%u replaced) and %s for %s%s\n", Plural(report.files, "file", "files").c_str(),
             report.replaced, Plural(report.folders, "new folder", "new folders").c_str(),
             TitleList(opened.volume, report.titleIds).c_str(), titleData.c_str());
  }
  if (report.sameCopies != 0) {
    PrintOut("%s twice in the archive, the same byte for byte: taken once\n",
             Plural(report.sameCopies, "file was", "files were").c_str());
  }
  if (!report.otherCopies.empty()) {
    PrintOut("left out the other copies of %s\n", NamesList(report.otherCopies).c_str());
  }
  if (!report.titleData.empty() && !importOptions.titleData) {
    PrintOut("left out title data, which a memory unit does not hold: %s\n", NamesList(report.titleData).c_str());
  }
  if (report.removed != 0) {
    PrintOut("removed %s of the replaced saves that the archive's saves lack\n",
             Plural(report.removed, "file", "files").c_str());
  }
  if (report.unchanged != 0) {
    PrintOut("%s on the unit already, the same byte for byte: left as they were\n",
             Plural(report.unchanged, "file was", "files were").c_str());
  }
  for (const std::string& path : report.keptOnVolume) {
    PrintOut("kept the unit's %s: the archive's differs\n", EscapeForDisplay(path).c_str());
  }
  if (!report.leftOut.empty()) {
    std::string names;
    for (const std::string& name : report.leftOut) names += (names.empty() ? "" : ", ") + EscapeForDisplay(name);
    PrintOut("left out %s no game's: %s\n", Plural(report.leftOut.size(), "file that is", "files that are").c_str(),
             names.c_str());
  }
  return CloseAndCheck(opened);
}

ExitCode RunExport(const SavesOptions& options, const AccessContext& context) {
  const std::string given = options.operands.size() == 2 ? options.operands[0] : std::string{};
  const std::string& zipPath = options.operands.back();
  // A drive, a FIFO or a link to nothing is refused before the unit is opened.
  if (const Outcome target = CheckExportTarget(zipPath); !target.ok()) return Fail(target, Side::Output);
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(opened, options.drive, false, failed)) return failed;
  // The unit's own image as the ZIP would be replaced by it.
  if (const Outcome distinct = CheckOutputIsNotInput(opened.Path(), zipPath); !distinct.ok()) {
    return Fail(distinct, Side::Output);
  }
  SavesFolder saves;
  if (!EnterSavesFolder(opened, options.drive, false, saves, failed)) return failed;
  if (!saves.present) {
    PrintError(opened.Unit() + ": nothing to export: no UDATA folder, so no saves; " + zipPath + " not written");
    return kExitNotOnVolume;
  }
  const std::optional<std::string> what = ResolveExported(opened.volume, given, options.drive, failed);
  if (!what) return failed;
  // An empty archive over an existing one would lose it for nothing.
  if (what->empty()) {
    std::vector<GameListing> games;
    if (const Outcome listed = ListSaves(opened.volume, games); !listed.ok()) {
      return FailOnVolume(listed, options.drive, Side::Input);
    }
    if (games.empty()) {
      PrintError(options.drive + ": nothing to export: no game's folder at its root; " + zipPath + " not written");
      return kExitNotOnVolume;
    }
  }
  // A file there already is asked about once the unit itself is known not to be it.
  if (HostFactsOf(zipPath).kind != HostFacts::Kind::Missing) {
    if (const auto refused = AskBeforeLosing(options.replace || options.yes, zipPath + " is there already: replace it?",
                                             "standard input is not a terminal; add --replace to replace " +
                                                 zipPath)) {
      return *refused;
    }
  }
  ExportReport report;
  ExportOptions exportOptions;
  exportOptions.skipDamaged = options.damaged;
  if (const Outcome outcome = ExportSaves(opened.volume, *what, zipPath, exportOptions, report); !outcome.ok()) {
    if (outcome.status == Status::VolumeDamaged && !report.damagedFiles.empty()) {
      return ReportDamagedFiles(options.drive, report.damagedFiles, false);
    }
    if (outcome.path == zipPath || outcome.status == Status::CannotCreateInFolder) return Fail(outcome, Side::Output);
    if (outcome.status == Status::NameDamaged) {
      Outcome shown = outcome;
      shown.path = options.drive + ":" + outcome.path;
      const ExitCode code = Fail(shown, Side::Input);
      PrintError("`kallowen-cli check " + options.drive + "` names every such entry");
      return code;
    }
    return FailOnVolume(outcome, options.drive, Side::Input);
  }
  PrintOut("exported %u files in %u folders to %s\n", report.files, report.folders, zipPath.c_str());
  if (!report.skipped.empty()) {
    std::string names;
    for (const std::string& name : report.skipped) names += (names.empty() ? "" : ", ") + EscapeForDisplay(name);
    PrintOut("left out, not games: %s\n", names.c_str());
  }
  if (!report.damagedFiles.empty()) return ReportDamagedFiles(options.drive, report.damagedFiles, true);
  return kExitOk;
}

ExitCode RunCopy(const SavesOptions& options, const AccessContext& context) {
  const std::string& fromDrive = options.drive;
  const std::string& toDrive = options.archive;
  {
    std::error_code error;
    if (std::filesystem::equivalent(HostPath(fromDrive), HostPath(toDrive), error) && !error) {
      PrintError(fromDrive + " and " + toDrive + " are the same unit; nothing copied");
      return kExitRefused;
    }
  }
  ContentsVolume from(context);
  ExitCode failed = kExitOk;
  if (!OpenContents(from, fromDrive, false, failed)) return failed;
  SavesFolder fromSaves;
  if (!EnterSavesFolder(from, fromDrive, false, fromSaves, failed)) return failed;
  std::vector<std::string> what;
  for (const std::string& named : options.operands) {
    const std::optional<std::string> resolved = ResolveExported(from.volume, UnitPathAsTyped(named), fromDrive, failed, "copy");
    if (!resolved) return failed;
    what.push_back(*resolved);
  }
  std::vector<GameListing> games;
  if (fromSaves.present) {
    if (const Outcome listed = ListSaves(from.volume, games); !listed.ok()) {
      return FailOnVolume(listed, fromDrive, Side::Input);
    }
  }
  if (games.empty()) {
    PrintError(from.Unit() + ": nothing to copy: no game's folder among its saves");
    return kExitNotOnVolume;
  }
  ContentsVolume to(context);
  if (!OpenContents(to, toDrive, true, failed)) return failed;
  if (const auto refused = ConfirmChange(to, options.yes, "Copy saves from " + from.Unit() + " onto " + to.Describe() + "?")) {
    return *refused;
  }
  SavesFolder toSaves;
  if (!EnterSavesFolder(to, toDrive, true, toSaves, failed)) return failed;
  ImportOptions copyOptions;
  copyOptions.replace = options.replace;
  ImportReport report;
  if (const Outcome outcome = CopySaves(from.volume, to.volume, what, copyOptions, report); !outcome.ok()) {
    ExitCode code = kExitOk;
    const ImportClash* clash = report.clashes.empty() ? nullptr : &report.clashes.front();
    if (outcome.status == Status::AlreadyExists && clash != nullptr && clash->kind == ClashKind::SaveDiffers) {
      PrintError(SaveTitle(from.volume, clash->save) + " is on " + to.Unit() +
                 " already, with other contents; nothing copied (add --replace to replace that save's files)");
      code = ExitCodeFor(outcome, Side::Output);
    } else {
      code = FailOnVolume(outcome, outcome.status == Status::NotFound ? fromDrive : toDrive,
                          outcome.status == Status::NotFound ? Side::Input : Side::Output);
    }
    if (toSaves.created) {
      to.volume.LeaveFolder();
      if (const Outcome removed = to.volume.Remove("/UDATA", false); !removed.ok()) {
        return FailOnVolume(removed, toDrive, Side::Output);
      }
    }
    return code;
  }
  PrintOut("copied %s (%u replaced) and %s for %s from %s\n", Plural(report.files, "file", "files").c_str(),
           report.replaced, Plural(report.folders, "new folder", "new folders").c_str(),
           TitleList(from.volume, report.titleIds).c_str(), from.Unit().c_str());
  if (report.removed != 0) {
    PrintOut("removed %s of the replaced saves that the copied saves lack\n",
             Plural(report.removed, "file", "files").c_str());
  }
  if (report.unchanged != 0) {
    PrintOut("%s there already, the same byte for byte: left as they were\n",
             Plural(report.unchanged, "file was", "files were").c_str());
  }
  for (const std::string& path : report.keptOnVolume) {
    PrintOut("kept %s's %s: the copy's differs\n", to.Unit().c_str(), EscapeForDisplay(path).c_str());
  }
  (void)from.session.Close();
  return CloseAndCheck(to);
}

SavesCommands::SavesCommands(CLI::App& app) {
  SavesOptions& o = options_;
  import_ = app.add_subcommand(
      "import", "Put a save archive (a ZIP or a folder holding UDATA/<title id>/... or <title id>/...) onto UNIT's root");
  import_->add_option("UNIT", o.drive, kDriveHelp)->required();
  import_->add_option("ARCHIVE", o.archive, "The ZIP file or folder")->required();
  import_->add_flag("--replace", o.replace, "Replace each save on the unit whose files differ with the archive's whole save instead of refusing");
  import_->add_option("--game", o.game,
                      "ARCHIVE is one save's folder alone: put it into the folder of this game (its title id, 8 hex "
                      "digits; the folder is made when the unit lacks it)");
  import_->add_option("--from", o.from,
                      "Take a save the archive holds twice with different contents from the copy in this folder of "
                      "the archive (e.g. PAL or PAL/UDATA)");
  import_->add_flag("--yes", o.yes, "Do not ask for confirmation");

  export_ = app.add_subcommand("export", "Write the games on UNIT, one game or one save to a ZIP laid out as UDATA/<title id>/...");
  export_->add_option("UNIT", o.drive, kDriveHelp)->required();
  export_->add_flag("--replace", o.replace, "Replace ZIP when it is there already, without asking");
  export_->add_flag("--yes", o.yes, "Do not ask for confirmation");
  export_->add_flag("--damaged", o.damaged,
                    "Write the files that read whole and list those whose clusters are damaged, instead of refusing");
  export_->add_option("[GAME[/SAVE]] ZIP", o.operands,
                      "What to export, by id or by name (all games when left out), then the ZIP to write")
      ->required()
      ->expected(1, 2);

  copy_ = app.add_subcommand("copy", "Copy games and saves from the unit FROM onto the unit TO (a console disk's E:, "
                                     "a memory unit, a stick, an image), all of them unless named");
  copy_->add_option("FROM", o.drive, kDriveHelp)->required();
  copy_->add_option("TO", o.archive, kDriveHelp)->required();
  copy_->add_option("GAME[/SAVE]", o.operands, "What to copy, by id or by name as ls shows it (all games when left out)");
  copy_->add_flag("--replace", o.replace, "Replace each save on TO whose files differ with FROM's whole save instead of refusing");
  copy_->add_flag("--yes", o.yes, "Do not ask for confirmation");
}

std::optional<ExitCode> SavesCommands::Run(const AccessContext& context) const {
  if (*import_) return RunImport(options_, context);
  if (*copy_) return RunCopy(options_, context);
  if (*export_) {
    // GAME/SAVE, typed as a path on the unit may be.
    SavesOptions options = options_;
    if (options.operands.size() == 2) options.operands.front() = UnitPathAsTyped(options.operands.front());
    return RunExport(options, context);
  }
  return std::nullopt;
}

}  // namespace kallowen::cli
