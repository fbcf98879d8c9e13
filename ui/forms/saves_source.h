#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/contents/medium_contents.h"
#include "core/outcome.h"

// What the saves window needs from a memory unit, in the window's own terms:
// the games and saves it holds, and the four changes. The program binds it to
// the FATX volume engine; tests put a fake behind it. Every call opens the
// medium itself and closes it before it returns, so the window holds nothing
// open between the user's actions. Calls may run away from the window's thread.
namespace kallowen::ui {

// The medium the window works on: a drive from the main window's list, or an
// image file the user opened.
struct SavesTarget {
  std::string path;         // the drive's volume path, or the image file
  std::string name;         // "sdb", or the file's name
  std::string model;        // the drive's model; empty for a file or where unknown
  std::uint64_t sizeBytes = 0;
  bool isDrive = false;
  char letter = 0;          // the drive's letter in the main window's list; 0 for a file
  bool systemDisk = false;  // the disk the system runs from (Drive::systemDisk): read, never formatted
};

// A FATX time stamp as the engine decoded it; year 0: none.
struct SavesTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

struct SaveInfo {
  std::string folder;  // the save's folder name as stored
  std::string name;    // from SaveMeta.xbx; empty when it has none
  std::uint64_t bytes = 0;
  SavesTime modified;
  std::vector<std::uint8_t> picture;  // SaveImage.xbx, an XPR0 file; empty when it has none
};

struct GameInfo {
  std::string titleId;  // the folder's name, 8 hex digits
  std::string name;     // from TitleMeta.xbx; empty when it has none
  std::uint64_t bytes = 0;
  SavesTime modified;
  std::vector<std::uint8_t> picture;  // TitleImage.xbx, an XPR0 file; empty when it has none
  std::vector<SaveInfo> saves;
};

// Why a change was refused or stopped, beyond what the medium said.
enum class SavesRefusal {
  None,            // see the outcome
  Clash,           // what the archive holds is on the unit already; `clash` names it
  TwiceInArchive,  // the archive holds one name twice with different contents: `clash` and `clashOther`
  VolumeFull,      // the unit has too little free space for it
  FolderFull,      // a folder on the unit cannot take another entry
  BadArchive,      // the archive is damaged, or not a ZIP
  UnsupportedArchive,  // encrypted, spanned over several disks, or ZIP64
  UnsafePath,      // a path in the archive leads outside it (../, absolute)
  NameNotAllowed,  // a name the file system cannot hold (length, characters)
  FileTooLarge,    // a file of 4 GiB or more
  NotSaves,        // the archive holds no game folder (UDATA/<title id>/ or <title id>/)
  NotFound,        // what was to be exported or deleted is gone
  VolumeDamaged,   // a chain or folder the work needed is damaged
  NoVolume,        // the medium holds no FATX volume
  SizeNotFormattable,  // an image file too small or too large for a volume
  SameMedium,      // a copy's target is the medium it copies from
  FileExists,      // a new image's file is there already
  TitleDataClash,  // a console disk holds title data the archive brings, with other contents: `clash` names the file
};

struct SavesListing {
  Outcome outcome;          // why the medium could not be read; nothing below is set then
  bool hasVolume = false;   // the medium holds a FATX volume
  std::vector<GameInfo> games;
  std::uint64_t freeBytes = 0;
  bool consistent = false;  // the volume check finds nothing wrong
  std::uint32_t problems = 0;  // what it finds, when it finds something
  MediumContents contents;     // no volume: what the medium holds instead
  char partition = 0;          // a console disk: the partition shown ('E'); 0 for a memory unit
  // Nothing but clusters no file uses: what an interrupted change leaves, which
  // Repair frees and which a change may be made over.
  bool lostOnly = false;
  std::uint32_t crossLinks = 0;  // files whose data another file's chain reaches too
};

// The check run at the end of a change, over what the medium then holds.
struct SavesCheck {
  bool done = false;  // false: the change ended before it, or nothing was changed
  bool consistent = false;
  std::uint32_t problems = 0;
  bool lostOnly = false;
  std::uint32_t crossLinks = 0;
  std::uint64_t freeBytes = 0;
};

// What Repair freed.
struct SavesRepair {
  std::uint32_t lostFreed = 0;      // clusters no file or folder reached
  std::uint32_t chainsTrimmed = 0;  // chains longer than their file, ended at its size
  std::uint64_t freedBytes = 0;     // both together
};

// A game, one of its saves, or (both empty) the whole unit.
struct SavesSelection {
  std::string titleId;
  std::string saveFolder;
  bool operator==(const SavesSelection&) const = default;
};

// What an import or a copy does with each save the unit holds already whose
// files differ from what comes in, as the user answered for it.
struct SavesChoices {
  std::vector<SavesSelection> replace;  // what comes in replaces the unit's
  std::vector<SavesSelection> keep;     // the unit's stays; what comes in of it is left out
  std::string from{};  // a save the archive holds twice is taken from its copy below this folder of the archive
  std::string game{};  // the source is one save's folder alone: it goes into this game (8 hex digits)
  bool replaceTitleData = false;  // a console disk's title data that differs from the archive's is replaced
};

struct SavesResult {
  Outcome outcome;
  SavesRefusal refusal = SavesRefusal::None;
  bool changed = false;  // something on the medium was changed, whether or not it succeeded
  std::string clash;     // Clash: the game or save ("4d530004" or "4d530004/abcdef012345") on the unit already
  std::string clashOther;  // TwiceInArchive: the second copy, as the archive names it
  std::vector<std::string> clashFolders;  // TwiceInArchive: the archive's folders of the two copies ("PAL/UDATA", "" the top)
  std::vector<SavesSelection> clashes;  // Clash: every save on the unit already that no choice covers
  // Clash, where the source knows them, one per `clashes`: the time and size
  // of the unit's copy (the one written to) and of the one coming in.
  struct ClashCopies {
    SavesTime unit;
    SavesTime incoming;
    std::optional<std::uint64_t> unitBytes{};  // the save's files together; none: not known
    std::optional<std::uint64_t> incomingBytes{};
  };
  std::vector<ClashCopies> clashCopies;
  std::vector<SavesSelection> added;    // Import, Copy: the saves written, new or replacing
  std::vector<std::string> leftOut;     // Import: the archive's files that are no game's, as it names them
  // Import onto a console disk: the title data files written into its TDATA, and of those, files replaced.
  std::uint32_t titleDataFiles = 0;
  std::uint32_t titleDataReplaced = 0;
  // Import onto a memory unit, which holds none: the archive's title data folders, left out.
  std::vector<std::string> titleDataLeftOut;
  SavesCheck check;      // a change that wrote: the check of the medium it wrote, at its end
  SavesRepair repaired;  // Repair

  bool ok() const { return outcome.ok() && refusal == SavesRefusal::None; }
};

inline SavesResult MakeSavesResult(Outcome outcome, SavesRefusal refusal = SavesRefusal::None, bool changed = false,
                                   std::string clash = {}) {
  SavesResult result;
  result.outcome = std::move(outcome);
  result.refusal = refusal;
  result.changed = changed;
  result.clash = std::move(clash);
  return result;
}

// Work done so far of the whole; may be called often, from the working thread.
using SavesProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class SavesSource {
 public:
  virtual ~SavesSource() = default;

  // The games and saves, free space and the check's verdict; reads only.
  virtual SavesListing List(const SavesTarget& target) = 0;
  // Merges a ZIP or a folder of saves into the unit. A clash no choice covers
  // is refused with nothing changed.
  virtual SavesResult Import(const SavesTarget& target, const std::string& archive, const SavesChoices& choices,
                             const SavesProgress& progress) = 0;
  // One ZIP of the games and saves chosen; none: the whole unit.
  virtual SavesResult Export(const SavesTarget& target, const std::vector<SavesSelection>& what,
                             const std::string& zipPath, const SavesProgress& progress) = 0;
  virtual SavesResult Delete(const SavesTarget& target, const std::vector<SavesSelection>& what,
                             const SavesProgress& progress) = 0;
  // The games and saves chosen on `from` merged into `to`, as an import of
  // their export would merge them.
  virtual SavesResult Copy(const SavesTarget& from, const std::vector<SavesSelection>& what, const SavesTarget& to,
                           const SavesChoices& choices, const SavesProgress& progress) = 0;
  // A blank memory-unit volume over the whole medium: a drive's size, a file's length.
  virtual SavesResult Format(const SavesTarget& target, const SavesProgress& progress) = 0;
  // Frees what an interrupted change leaves (the engine's repair, as `check
  // --repair` makes it); other damage is refused (VolumeDamaged), nothing changed.
  virtual SavesResult Repair(const SavesTarget& target) = 0;
  // A new image file of `bytes`, formatted as a blank memory unit; one there
  // already is refused (an outcome of AlreadyExists), nothing changed.
  virtual SavesResult MakeImage(const std::string& path, std::uint64_t bytes) = 0;
};

}  // namespace kallowen::ui
