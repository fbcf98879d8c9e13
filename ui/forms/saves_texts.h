#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/chosen_saves.h"
#include "ui/forms/saves_source.h"

// The saves window's texts, made from what the engine reports. Only the
// window shows them; the engine has none.
namespace kallowen::ui {

// The verb of a change, for the line while it runs and for its failure.
enum class SavesWork { Reading, Importing, Exporting, Deleting, Formatting, Copying, Repairing, MakingImage };

// "2026-12-14 14:24"; empty when the time stamp has no date.
std::string DateText(const SavesTime& time);

// The line under the list: free space and the check's verdict; on a medium
// without a unit, that Format… makes one; on a drive the system refused,
// how to get access (as the system gives it); else why the medium could not
// be read.
std::string SummaryLine(const SavesTarget& target, const SavesListing& listing);
// A unit the check finds damaged, in the window's words: lost clusters
// (what a pulled stick leaves, which Repair frees), files sharing data, or
// other damage counted.
std::string DamageText(std::uint32_t problems, bool lostOnly, std::uint32_t crossLinks);
// The line after a change: what was done, then the check that ended it: the
// free space and "the check finds it consistent" (`medium`: the medium it
// names instead of "it"), or the damage it found.
std::string AfterChangeLine(std::string_view done, const SavesCheck& check, std::string_view medium = {});
// After an export: "Exported 2 saves of Metal Arms to metal-arms.zip".
std::string ExportedLine(const std::vector<ChosenOfGame>& chosen, std::string_view zipName);
// An export of a unit that holds no game writes nothing.
std::string NothingToExportLine();
// After a delete: "Deleted "Career" of Racing Game"; a game that went with its
// last saves: "Deleted Racing Game with its last save".
std::string DeletedLine(const std::vector<ChosenOfGame>& chosen);
// After a format: "Formatted f: as an empty memory unit (495 blocks free)".
std::string FormattedLine(const SavesTarget& target, const SavesCheck& check);
// Repair… asks first, and says what it freed, or why it changed nothing.
std::string RepairQuestion(const SavesTarget& target);
std::string RepairedLine(const SavesRepair& repaired);
std::string RepairRefusedSentence();
// After New image…: "Made mu.img, an empty memory unit of 8.0 MiB".
std::string MadeImageLine(const SavesTarget& image, std::uint64_t bytes);
// The sizes "New image…" offers, the console's own first, and their entries.
inline constexpr std::uint64_t kNewImageSizes[] = {8u << 20,   16u << 20,  32u << 20,  64u << 20,
                                                    128u << 20, 256u << 20, 512u << 20, 1u << 30,
                                                    std::uint64_t{2} << 30, std::uint64_t{4} << 30};
std::vector<std::string> NewImageSizeEntries();
// The file name "New image…" suggests.
inline constexpr std::string_view kNewImageName = "memory-unit.img";
// "Open image…" given a save archive: asked whether to import it onto the
// unit shown, or, with none that takes it, told how.
std::string ImportArchiveInsteadQuestion(std::string_view archiveName, const SavesTarget& shown);
std::string ArchiveNotImageLine(std::string_view archiveName);
// The drive shown is gone: "f: sdb Cruzer Blade was pulled out — insert it again, or choose another drive".
std::string PulledOutLine(const SavesTarget& gone);
// The line with nothing open: no stick was found.
std::string NothingOpenLine();
// The line while the drives are probed for a unit.
std::string LookingForUnitsLine();
// While work runs: "Importing… 42 %".
std::string ProgressLine(SavesWork work, std::uint64_t done, std::uint64_t total);

// One sentence of what failed and whether the medium was changed.
std::string FailureSentence(SavesWork work, const SavesResult& result);

// The questions asked before a change.
std::string DeleteGameQuestion(const GameInfo& game);
std::string DeleteSaveQuestion(const GameInfo& game, const SaveInfo& save);
// For what is chosen: one game or save as above; several named by game,
// "Delete 3 saves of "Metal Arms" and the game "Halo 2" with its 2 saves from
// the unit?", and counted where more than three games are involved. A game
// whose every save is chosen goes with them, and the one question says so:
// "Delete "Career", the last save of "Racing Game"? The game goes with it.",
// "… That takes the last saves of "Halo 2": the game goes with them."
std::string DeleteQuestion(const std::vector<ChosenOfGame>& chosen);
std::string FormatQuestion(const SavesTarget& target);
// A save that clashes, asked about by its game's and save's names as the
// list shows them: "Metal Arms: "Hack" is on the unit already. Replace it
// with the archive's? No keeps the unit's." For a copy, `copyTarget` names
// the medium copied to.
// `known`, the save as the list shows it, gives its size and date: for an
// import the unit's copy, for a copy the one copied.
// `copies`, where the engine gave them, sizes and dates the other copy and
// says which is newer, as the command line does: "… Replace it with the
// archive's (48.0 KiB, from 2017-06-12 09:30; the unit's is newer)? …".
std::string ReplaceSaveQuestion(std::string_view game, std::string_view save, SavesWork work,
                                std::string_view copyTarget = {}, const SaveInfo* known = nullptr,
                                const SavesResult::ClashCopies* copies = nullptr);
// A save the archive holds twice with different contents, asked which copy:
// "The archive holds PAL/UDATA/…/d.bin and NTSC/UDATA/…/d.bin with different
// contents. Take the saves in PAL/UDATA? No takes those in NTSC/UDATA."
std::string WhichCopyQuestion(const SavesResult& result);

// What an import or a copy wrote, by the games' names in `names` (else their
// ids) and a count of saves each: "Imported Metal Arms: 2 saves, Halo 2: 1
// save", "Copied Metal Arms: 1 save to unit.img". Nothing written: says so,
// and why: the saves asked about were kept (`keptAny`), or the unit had all.
std::string WrittenLine(SavesWork work, const std::vector<SavesSelection>& added, bool keptAny,
                        const SavesListing& names, std::string_view copyTarget = {});

// An import's line with the title data it wrote onto a console disk's
// `partition` ('E'): "…, and 3 files of title data into E:\TDATA"; only
// title data (`savesWritten` false): "Imported only title data: 3 files into
// E:\TDATA"; a memory unit's: "…; title data left out, which a memory unit
// does not hold: TDATA/4d530004".
std::string WithTitleData(std::string line, bool savesWritten, const SavesResult& result, char partition);
// A console disk's title data in the way of an import (TitleDataClash),
// asked whether the archive's replaces it.
std::string TitleDataQuestion(const SavesResult& result, char partition);

// The last entry of "Copy to…"'s menu, after the drives.
inline constexpr std::string_view kCopyToImageEntry = "Image file…";

// The medium as the window's title and a copy's line name it: "unit.img", "f: sdb Cruzer Blade".
std::string MediumName(const SavesTarget& target);

// The dashboard counts space in blocks of 16 KiB.
inline constexpr std::uint64_t kDashboardBlockBytes = 16 * 1024;

// "1,204": thousands grouped by commas.
std::string GroupedNumber(std::uint64_t number);
// "1,204 blocks free (18.8 MiB)": whole blocks, as the dashboard counts them.
std::string FreeSpaceText(std::uint64_t freeBytes);

// The window's title: "Saves — mu.img" for an image file, "Saves — f: sdb
// Cruzer Blade" for a drive, as the main window's list shows it; "Saves" alone
// before anything is open; a console disk's partition shown after it
// (`partition` 'E'): "Saves — xbox_hdd.img (E:)".
std::string SavesTitle(const std::optional<SavesTarget>& target, char partition = 0);
// The medium as the title names it: "f: sdb Cruzer Blade", or "mu.img".
std::string MediumName(const SavesTarget& target);

// A game's or save's name as the list shows it: the name from its metadata, else its folder's.
std::string GameTitle(const GameInfo& game);
std::string SaveTitle(const SaveInfo& save);

}  // namespace kallowen::ui
