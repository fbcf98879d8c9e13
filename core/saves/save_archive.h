#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatx/volume.h"
#include "core/outcome.h"

namespace kallowen {

// Progress of an import or export: content bytes done out of the total.
using SaveProgress = std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes)>;

// What an import does with a save already on the volume whose files differ
// from the archive's (a clash); saves are named "/TITLE/SAVE", in any letter
// case. A replaced save becomes the archive's whole save: its files the
// archive brings are written, those the volume's copy has and the archive's
// lacks are removed, since a save's files belong together and a mix of two
// versions may be one the game cannot read. A kept save is left whole, and
// nothing the archive holds of it is written.
struct ImportOptions {
  bool replace = false;                     // every save that clashes is replaced
  std::vector<std::string> replaceSaves{};  // these saves, when they clash, are replaced
  std::vector<std::string> keepSaves{};     // these saves, when on the volume, are kept (before `replace`)
  SaveProgress progress{};
};

struct ImportReport {
  std::vector<std::string> titleIds;  // the games the archive brought, each once
  std::uint32_t files = 0;            // files written
  std::uint32_t replaced = 0;         // of those, files that replaced one already there
  std::uint32_t folders = 0;          // folders made
  std::uint32_t unchanged = 0;        // files the volume held already, byte for byte the same: left as they were
  std::vector<std::string> keptOnVolume;  // a game's own files that differ from the archive's: the volume's kept
  std::vector<std::string> leftOut;       // the archive's files that are no game's, as the archive names them
  std::uint32_t removed = 0;              // files of replaced saves that the archive's save lacks
  // Refused for clashes: every save ("/TITLE/SAVE") that clashes and that no option decides, in the archive's order.
  std::vector<std::string> clashes;
  // The saves ("/TITLE/SAVE") that got files or folders, new or replacing
  // the volume's; a game ("/TITLE") whose folder was made without a save.
  std::vector<std::string> written;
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
// save's folder on the volume, the report listing them all). A save the
// volume lacks is added, as are a game's new files. `.xbx` files get
// the hidden and system attributes (the dashboard shows them only so), others
// the archive attribute; time stamps come from the archive.
//
// Everything is checked before the first write, so a refusal changes nothing:
// symbolic links in a folder's tree or stored in the ZIP (SymbolicLink), a
// FIFO, socket or device (SpecialFile), paths absolute or with ".." (UnsafePath), outside a title id (NotASave),
// names FATX cannot hold (BadName, PathTooLong), files of 4 GiB or more
// (FileTooLarge), encrypted, split, ZIP64 or damaged archives (the Archive…
// statuses; every entry's data is inflated and its CRC checked first), clashes,
// and the space the whole import needs (VolumeFull, FolderFull). Outcomes name
// the archive's entry ("ARCHIVE: ENTRY") or the file concerned.
Outcome ImportSaves(FatxVolume& volume, const std::string& archive, const ImportOptions& options,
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

// What ImportSaves checks of the archive before it needs the volume: a ZIP
// must be a regular file (a link to one too), never waited on; a folder's
// tree must hold only folders and regular files, no symbolic link
// (SymbolicLink), FIFO, socket or device (SpecialFile), each entry a path a
// save may have. Lets a caller refuse before it opens, and locks, a unit.
Outcome CheckSaveArchive(const std::string& archive);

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
