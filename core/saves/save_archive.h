#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatx/volume.h"
#include "core/outcome.h"
#include "core/saves/host_tree.h"
#include "core/zip/zip_file.h"

namespace kallowen {

// Progress of an import or export: content bytes done out of the total.
using SaveProgress = std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes)>;

// A save's identity on a volume: its game's title id and its folder's name,
// as the volume names them (compared in any letter case); a game itself has
// no save id.
struct SaveId {
  std::string titleId;
  std::string saveId;  // "" for the game itself, or a game's own file
  std::string VolumePath() const { return "/" + titleId + (saveId.empty() ? "" : "/" + saveId); }
  bool operator==(const SaveId&) const = default;
  // The game and save a path on the volume ("/TITLE/SAVE/…") lies in.
  static SaveId OfVolumePath(std::string_view path, bool isFolder);
};
// Whether two ids name one save, in any letter case.
bool SameSave(const SaveId& a, const SaveId& b);

// Why an import met something in its way.
enum class ClashKind {
  SaveDiffers,     // a save on the unit has files that differ from the archive's (decided by replace or keep)
  FileOnUnit,      // a file on the unit stands where the archive has a folder, or a folder where it has a file
  TwiceInArchive,  // one name comes twice in the archive with different contents (two copies of a save)
};
struct ImportClash {
  ClashKind kind = ClashKind::SaveDiffers;
  SaveId save;           // which save (no save id: a game's own file)
  std::string file;      // the file on the volume's path ("/TITLE/SAVE/a.bin"): the first that differs
  std::vector<std::string> copies;  // TwiceInArchive: two copies as the archive names them ("PAL/UDATA/…")
  std::vector<std::string> roots;   // … and the folder of the archive each copy's game is in ("PAL/UDATA"; "" the top)
  // SaveDiffers: the time of the unit's save (its folder's) and of the
  // archive's (its folder's entry, else its newest file), to tell which is newer.
  FatxStamp unitStamp;
  FatxStamp archiveStamp;
  // SaveDiffers: the save's bytes, its files together, on the unit and in the archive (for a copy: on the other unit).
  std::uint64_t unitBytes = 0;
  std::uint64_t archiveBytes = 0;
};

// What an import does with a save already on the volume whose files differ
// from the archive's (a clash). A replaced save becomes the archive's whole
// save: its files the archive brings are written, those the volume's copy has
// and the archive's lacks are removed, since a save's files belong together
// and a mix of two versions may be one the game cannot read; its folder then
// takes the archive's time, older or newer. A kept save is left whole, and
// nothing the archive holds of it is written.
// Where title data goes on a console disk's E:, as paths from the volume's
// root: the volume's paths start in `savesFolder` (FatxVolume::EnterFolder),
// and an archive's TDATA/<title id>/… goes into `folder`, made when missing.
struct TitleDataPlace {
  std::string savesFolder;  // "/UDATA"
  std::string folder;       // "/TDATA"
};

struct ImportOptions {
  bool replace = false;                 // also: title data files that differ are replaced                 // every save that clashes is replaced
  std::vector<SaveId> replaceSaves{};   // these saves, when they clash, are replaced
  std::vector<SaveId> keepSaves{};      // these saves, when on the volume, are kept (before `replace`)
  // A save the archive holds twice with different contents is taken from the
  // copy below this folder of the archive ("PAL" or "PAL/UDATA"); "" decides none.
  std::string from{};
  // The archive is one save's folder alone: it goes into this game's folder
  // (8 hex digits; made when the volume lacks it) under its own name.
  std::string game{};
  SaveProgress progress{};
  // Asked between saves: true stops the import at that save's edge
  // (Status::Stopped), the saves written before it whole, the folders made
  // for saves not begun removed again.
  std::function<bool()> stopRequested{};
  // Title data's place (a console disk); none: it is left out and named (a memory unit).
  std::optional<TitleDataPlace> titleData{};
};

// What a file given as an archive is, told by its first bytes and, for a
// ZIP, whether its end record is there: said when it cannot be imported.
enum class ArchiveKind {
  Zip,          // a ZIP (damaged, where it could not be read)
  ZipCutShort,  // a ZIP's start without its end record: a download that did not finish
  SevenZip,
  Rar,
  Gzip,         // also a .tar.gz
  Bzip2,
  Xz,
  Tar,
  WebPage,      // HTML: what a failed download saves in place of the archive
  Empty,
  Unknown,
};

struct ImportReport {
  ArchiveKind archiveKind = ArchiveKind::Zip;  // set when the archive is refused as ArchiveBroken
  std::uint64_t archiveBytes = 0;              // … and the file's length
  std::vector<std::string> titleIds;  // the games the archive brought, each once
  std::uint32_t files = 0;            // files written
  std::uint32_t replaced = 0;         // of those, files that replaced one already there
  std::uint32_t folders = 0;          // folders made
  std::uint32_t unchanged = 0;        // files the volume held already, byte for byte the same: left as they were
  std::vector<std::string> keptOnVolume;  // a game's own files that differ from the archive's: the volume's kept
  std::vector<std::string> leftOut;       // the archive's files that are no game's, and notes anywhere, as it names them
  // Title data (TDATA/<title id>/, a hard disk's, no save): left out of a memory unit, each folder as the archive names it.
  std::vector<std::string> titleData;
  // … or with a TitleDataPlace, written there: files, of those replaced, folders made.
  std::uint32_t titleDataFiles = 0;
  std::uint32_t titleDataReplaced = 0;
  std::uint32_t titleDataFolders = 0;
  bool titleDataDiffers = false;  // refused (AlreadyExists, path: the file) for title data there that differs
  std::uint32_t removed = 0;              // files of replaced saves that the archive's save lacks
  std::uint32_t sameCopies = 0;           // files the archive holds twice, byte for byte the same: taken once
  // A game's own file the archive holds twice with different contents: the copies `from` did not take.
  std::vector<std::string> otherCopies;
  // Refused for clashes: every one that no option decides, in the archive's order.
  std::vector<ImportClash> clashes;
  // The saves that got files or folders, new or replacing the volume's; a
  // game (no save id) whose folder was made without a save.
  std::vector<SaveId> written;
  // A failure after the first write: the save it stopped in, of which some
  // was written (`written` holds those written whole before it).
  std::optional<SaveId> cutShort;
  std::uint32_t savesToWrite = 0;  // the saves the import set out to write, new or replacing
};

// Puts a save archive onto the volume's root: `archive` is a ZIP file or a
// folder holding UDATA/<title id>/… or <title id>/… (both forms may mix), below
// any folders that wrap them ("Game/UDATA/…"), or a game's folder itself.
// Files that are no game's (a readme, a file manager's litter) are left out
// and named in the report; an archive with nothing of a game is NotASave
// (path: the archive). What is on the volume stays: a file there already
// with the same bytes is left as it is, a game's own file (beside its saves)
// that differs keeps the volume's copy, and a save with a file that differs
// (a clash) is replaced or kept as the options say; clashes they leave
// undecided refuse the import (Status::AlreadyExists, path: the first such
// save's folder on the volume, the report listing them all as ImportClash).
// A file the archive holds twice (in any letter case, or in two copies of a
// game side by side) is one file when both copies are the same; a save whose
// copies differ is refused (TwiceInArchive) unless `from` picks one (the
// whole save then comes from that copy), as is a game's own file. A save the volume
// lacks is added, as are a game's new files. Title data (TDATA/<title id>/…)
// goes to options.titleData's folder when given, after the saves, in the same
// import: a file there with the same bytes is left as it is, one that differs
// refuses the import (AlreadyExists, naming it) unless `replace`; its names,
// and the space saves and title data need together, are checked with the rest
// before the first write. `.xbx` files get
// the hidden and system attributes (the dashboard shows them only so), others
// the archive attribute; time stamps come from the archive.
//
// Everything is checked before the first write, so a refusal changes nothing:
// symbolic links in a folder's tree or stored in the ZIP (SymbolicLink), a
// FIFO, socket or device (SpecialFile), paths absolute or with ".." (UnsafePath), outside a title id (NotASave),
// names FATX cannot hold (BadName, PathTooLong), files of 4 GiB or more
// (FileTooLarge), encrypted, split, ZIP64 or damaged archives (the Archive…
// statuses; every entry's data is inflated and its CRC checked first), a
// folder's files changing while they are read (SourceChanged: each is read
// whole first, and only past 32 MiB of them read again to be written),
// clashes, and the space the whole import needs (VolumeFull, FolderFull).
// Outcomes name the archive's entry ("ARCHIVE: ENTRY") or the file concerned.
// A failure after the first write (the medium's, or a source that changed
// between its check and its write) leaves the volume consistent and the
// report saying what was written: `written` and `cutShort`.
Outcome ImportSaves(FatxVolume& volume, const std::string& archive, const ImportOptions& options,
                    ImportReport& report);

// A save archive opened once for one import: a ZIP's file held open, or a
// folder's tree listed, and checked before the volume is needed (a ZIP must
// be a regular file, a link to one too, never waited on; a folder's tree must
// hold only folders and regular files, no symbolic link (SymbolicLink), FIFO,
// socket or device (SpecialFile), each entry a path a save may have); the import
// then reads what the open holds and never opens the path again. Lets a caller
// refuse an archive before it opens, and locks, a unit.
class OpenedSaveArchive {
 public:
  Outcome Open(const std::string& path);
  const std::string& Path() const { return path_; }

 private:
  friend Outcome ImportSaves(FatxVolume& volume, OpenedSaveArchive& archive, const ImportOptions& options,
                             ImportReport& report);
  friend Outcome ImportSaves(FatxVolume& volume, const std::string& archive, const ImportOptions& options,
                             ImportReport& report);
  // The file opened or the tree listed, without the check of its entries' paths.
  Outcome Hold(const std::string& path);
  std::string path_;
  bool isFolder_ = false;
  zip::FileSource file_;         // a ZIP
  std::vector<HostNode> nodes_;  // a folder's tree, as listed at the open
};

// ImportSaves from an archive opened already (OpenedSaveArchive::Open succeeded).
Outcome ImportSaves(FatxVolume& volume, OpenedSaveArchive& archive, const ImportOptions& options,
                    ImportReport& report);

// Copies games and saves from the volume `from` onto `to`, each file read from
// one and written to the other (no archive in between), through the same
// rules, clashes, options and report as ImportSaves: `what` is as
// ExportSaves takes it ("" or an empty list: every game at `from`'s root;
// "TITLE"; "TITLE/SAVE" with its game's own files). Attributes and modified
// time stamps are kept. Outcomes name paths on `from` for what is read from
// it (NotFound: a game or save named that it lacks), on `to` for the rest;
// NotASave ("/") when `from` holds no game.
Outcome CopySaves(FatxVolume& from, FatxVolume& to, const std::vector<std::string>& what,
                  const ImportOptions& options, ImportReport& report);

struct ExportOptions {
  SaveProgress progress;
  bool skipDamaged = false;  // leave out (and list) files the check found damaged instead of refusing
};

struct ExportReport {
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::vector<std::string> skipped;  // entries at the root that are not games, left out of a whole-unit export
  // Files whose chain the check found damaged: the export was refused before
  // the target was touched (VolumeDamaged), or with skipDamaged they were left out.
  std::vector<std::string> damagedFiles;
};

// What may be written as an export's ZIP, looked at before anything is read
// or opened for writing: nothing there yet, or a regular file (a link to one
// included). Refused: a drive (TargetIsDevice), a FIFO, socket or character
// device (SpecialFile: writing one would wait for a reader, or lose the
// archive), a folder (OpenFailed, EISDIR) and a link to nothing (OpenFailed,
// ENOENT, as cp refuses it).
Outcome CheckExportTarget(const std::string& zipPath);

// Writes a ZIP at `zipPath` laid out as UDATA/<title id>/…: `what` is "" (every
// game on the volume), "TITLE" (one game) or "TITLE/SAVE" (one save, with the
// files of its game's folder, TitleMeta.xbx and TitleImage.xbx, beside it).
// Files are deflated; entries keep the modified time stamps and the FATX
// attribute byte as their DOS attributes. A name on the volume that FATX does
// not allow ("..", one with '/', '\' or ':') would be a path outside the
// archive's tree where it is unpacked: the export is refused (NameDamaged,
// naming it) before the target is touched, as is a target CheckExportTarget
// refuses. The archive is written beside its
// target and renamed over it once complete, so a failed export leaves an
// existing file as it was.
Outcome ExportSaves(FatxVolume& volume, std::string_view what, const std::string& zipPath,
                    const ExportOptions& options, ExportReport& report);
// The same for several games and saves in one archive: each game once, its
// own files once however many of its saves are named, a game named whole
// taking in its saves named beside it; an empty list or "" is every game.
Outcome ExportSaves(FatxVolume& volume, const std::vector<std::string>& what, const std::string& zipPath,
                    const ExportOptions& options, ExportReport& report);

}  // namespace kallowen
