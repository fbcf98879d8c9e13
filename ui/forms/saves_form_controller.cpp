/*
 * Runs the window that lists a medium's games and saves and imports, exports, copies, deletes,
 * formats and repairs them. Handlers check the state, ask through the view, then pass slow work to
 * RunLong or Reload, which set busy_, run it in the background and come back with the result.
 * After a change the medium is read again, and ShowListing stores the reading in listing_, from
 * which the tree, the summary line and the buttons are derived. Tree rows are indexes into
 * listing_, so the two must change together. Drive changes that arrive while busy are only noted
 * and taken up once the work has ended.
 */
#include "ui/forms/saves_form_controller.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/fatx/dir_entry.h"
#include "core/saves/xpr_image.h"
#include "text/medium_contents_text.h"
#include "text/display_text.h"
#include "text/format_size.h"
#include "ui/forms/drive_source.h"
#include "ui/forms/export_name.h"
#include "ui/forms/handler_table.h"
#include "ui/forms/import_pick.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_drives.h"
#include "ui/forms/saves_form_view.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/zip_signature.h"
#include "volume/access_context.h"
#include "volume/console_disk_probe.h"
#include "volume/drive_list.h"
#include "volume/drive_ops.h"

namespace kallowen::ui {
namespace {

// A missing picture and one that does not decode both give an empty image, so a damaged picture
// never keeps its game or save out of the tree.
RgbaImage PictureOf(const std::vector<std::uint8_t>& file) {
  if (file.empty()) return {};
  return DecodeXprImage(file).value_or(RgbaImage{});
}

// Items and children keep the order of listing.games and its saves. SelectedLines and Select use
// the positions as indexes, so leaving an entry out here would shift every later row onto the
// wrong save.
std::vector<TreeItem> TreeOf(const SavesListing& listing) {
  std::vector<TreeItem> items;
  for (const GameInfo& game : listing.games) {
    TreeItem item{{GameTitle(game), FormatSize(game.bytes), DateText(game.modified)}, {}, PictureOf(game.picture)};
    for (const SaveInfo& save : game.saves) {
      item.children.push_back(
          {{SaveTitle(save), FormatSize(save.bytes), DateText(save.modified)}, {}, PictureOf(save.picture)});
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Folds A to Z alone and leaves every other byte as it is, so the bytes of multi-byte UTF-8
// letters stay intact; accented capitals are therefore not matched with their small forms.
std::string Folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

// The tuple holds references to the fields of `time` and compares from the year down to the
// minute. It must not outlive its argument.
auto TimeKey(const SavesTime& time) { return std::tie(time.year, time.month, time.day, time.hour, time.minute); }

// Orders games among games and each game's saves among its saves by a
// column: the name as shown (letters of either case alike), the size or the
// date. Stable: what compares equal keeps the order the unit stores it in.
template <typename Item, typename Title>
void SortBy(std::vector<Item>& items, int column, bool descending, Title title) {
  const auto less = [&](const Item& a, const Item& b) {
    switch (column) {
      case kSizeColumn: return a.bytes < b.bytes;
      case kDateColumn: return TimeKey(a.modified) < TimeKey(b.modified);
      default: return Folded(title(a)) < Folded(title(b));
    }
  };
  // Descending swaps the arguments instead of negating the result: a negated `less` would call two
  // equal items less than each other both ways, which std::stable_sort does not allow, and equal
  // items would lose their stored order.
  std::stable_sort(items.begin(), items.end(),
                   [&](const Item& a, const Item& b) { return descending ? less(b, a) : less(a, b); });
}

// The drives the window lists (SavesWindowDrives). The probe asks nobody: a
// drive the system's own opener cannot read is simply one without a unit, and
// the user is asked only on opening it.
std::vector<Drive> DrivesWithUnitsFirst(DriveSource& drives, const std::optional<std::string>& chosenPath) {
  // A readable FATX volume at the start of the drive wins; the console disk probe runs only when
  // there is none. The lambda captures nothing of the window, since it runs in the background.
  const auto holds = [](const Drive& drive) {
    WorkingImage head;
    const ProbeResult probe = ProbeDrive(head, drive.volumePath, SystemAccess());
    if (probe.outcome.ok() && probe.isFatx) return DriveHolds::Unit;
    // No unit of its own: perhaps a console's disk, whose partitions carry them.
    return ProbeConsoleDisk(drive.volumePath, SystemAccess()).isConsoleDisk ? DriveHolds::ConsoleDisk
                                                                            : DriveHolds::Nothing;
  };
  return SavesWindowDrives(drives.List().drives, holds, chosenPath);
}

}  // namespace

void TSavesFormController::FormShow() {
  view_.SetTitle(SavesTitle(target_));
  if (drives_ == nullptr) {
    if (target_) {
      entries_ = {{*target_, MediumName(*target_)}};
      entry_ = 0;
    }
    ShowEntries();
    // Reload dereferences target_, so a window opened with neither drives nor a target must stop
    // here with an empty listing.
    if (!target_) {
      ShowListing(SavesListing{});
      return;
    }
    Reload();
    return;
  }
  view_.SetCaption(kSavesLine, LookingForUnitsLine());
  ReadDrives([this](std::vector<Drive> drives) { ShowDrives(std::move(drives)); });
}

// Reads the drive list in the background and hands it to `then`. The work gets its own copies of
// drives_ and the chosen path and writes to a shared vector, so it touches no field of the
// controller while the window goes on handling events.
void TSavesFormController::ReadDrives(std::function<void(std::vector<Drive>)> then) {
  auto found = std::make_shared<std::vector<Drive>>();
  busy_ = true;
  UpdateButtons();
  view_.RunInBackground(
      [drives = drives_, found, chosen = chosen_ ? std::optional(chosen_->path) : std::nullopt](
          const TSavesFormView::Report&) { *found = DrivesWithUnitsFirst(*drives, chosen); },
      [](std::uint64_t, std::uint64_t) {},
      [this, found, then = std::move(then)] {
        // Cleared before `then` runs, because `then` may start a Reload that sets it again;
        // clearing it afterwards would mark that reading as finished while it still runs.
        busy_ = false;
        then(std::move(*found));
      });
}

void TSavesFormController::ShowDrives(std::vector<Drive> drives) {
  entries_.clear();
  std::optional<std::size_t> pick;
  for (const Drive& drive : drives) {
    // The size before the push is the index this drive is about to get.
    if (chosen_ && drive.volumePath == chosen_->path) pick = entries_.size();
    entries_.push_back({DriveTarget(drive), drive.text});
  }
  if (!pick && !entries_.empty()) pick = 0;  // a stick with a unit where there is one
  if (pick) return Open(*pick);
  target_.reset();
  entry_ = -1;
  ShowEntries();
  view_.SetTitle(SavesTitle(target_));
  ShowListing(SavesListing{});
}

// While work is running a change only sets a flag, so several changes in a row lead to a single
// new reading, started by TakeUpDrivesChanged.
void TSavesFormController::DrivesChanged() {
  if (drives_ == nullptr) return;
  if (busy_) {
    drivesChanged_ = true;
    return;
  }
  ReadDrives([this](std::vector<Drive> drives) { RefreshDrives(std::move(drives)); });
}

// Rebuilds the entries after a drive came or went while keeping what is open. Positions may have
// shifted, so the open medium is found again by its path and not by entry_. If it is still listed
// its contents are not read again, and the tree and the selection stay as they are.
void TSavesFormController::RefreshDrives(std::vector<Drive> drives) {
  std::vector<DriveEntry> entries;
  for (const Drive& drive : drives) entries.push_back({DriveTarget(drive), drive.text});
  for (const DriveEntry& entry : entries_) {
    if (!entry.target.isDrive) entries.push_back(entry);  // the image opened stays
  }
  entries_ = std::move(entries);
  const auto at = [&](const std::string& path) -> int {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].target.path == path) return static_cast<int>(i);
    }
    return -1;
  };
  if (!target_) {
    // Nothing was open: a stick with a unit plugged in now opens, as at the start.
    if (!entries_.empty() && entries_.front().target.isDrive) return Open(0);
    ShowEntries();
    UpdateButtons();
    return TakeUpDrivesChanged();
  }
  entry_ = at(target_->path);
  if (entry_ >= 0) {
    ShowEntries();
    UpdateButtons();
    return TakeUpDrivesChanged();
  }
  // The drive shown was pulled out: said now, not at the next action.
  const SavesTarget gone = *target_;
  // `gone` is a copy taken before this reset, since the line shown below still has to name the
  // medium.
  target_.reset();
  listing_ = SavesListing{};
  ShowEntries();
  view_.SetTitle(SavesTitle(target_));
  ShowListing(listing_);
  ShowAfterWork(PulledOutLine(gone));
  TakeUpDrivesChanged();
}

// Called at the end of background work. If the finishing step has already started another job,
// busy_ is set again and the flag waits for that job's end. The flag is cleared before the new
// reading, so that a change arriving during it is noted afresh.
void TSavesFormController::TakeUpDrivesChanged() {
  if (!drivesChanged_ || busy_) return;
  drivesChanged_ = false;
  DrivesChanged();
}

void TSavesFormController::ShowEntries() {
  std::vector<std::string> texts;
  for (const DriveEntry& entry : entries_) texts.push_back(entry.text);
  view_.FillDrives(texts, entry_);
}

// Makes a listed entry the open medium; `entry` must be a valid index into entries_. target_ has
// to be set before Reload, which copies it for the background reading. Until that reading ends,
// listing_ still describes the medium shown before.
void TSavesFormController::Open(std::size_t entry) {
  afterWork_.clear();  // another medium: the line is its own
  entry_ = static_cast<int>(entry);
  target_ = entries_[entry].target;
  ShowEntries();
  view_.SetTitle(SavesTitle(target_));
  Reload();
}

void TSavesFormController::ComboBox1Change() {
  if (busy_) return ShowEntries();  // the list is disabled: a choice arriving anyway is undone
  const int chosen = view_.SelectedDrive();
  // A negative index means nothing is selected; one past the end belongs to a list that is no
  // longer shown. Neither changes what is open.
  if (chosen < 0 || chosen >= static_cast<int>(entries_.size())) return;
  // The entry open already is read again only where it failed: access may since have been given.
  if (chosen == entry_ && listing_.outcome.ok()) return;
  Open(static_cast<std::size_t>(chosen));
}

void TSavesFormController::Button1Click() {
  if (busy_) return;
  const std::optional<std::string> path = view_.AskImageFileName();
  if (!path) return;
  afterWork_.clear();
  // A save archive is no image: offered to the unit shown, as an import.
  if (StartsAsZip(*path)) {
    const SavesTarget archive = ImageFileTarget(*path);
    // An import needs an open medium that takes changes. Without one the user is told that the
    // file is an archive, and what is open stays open.
    if (!target_ || !Changeable()) return ShowAfterWork(ArchiveNotImageLine(archive.name));
    if (view_.Confirm(ImportArchiveInsteadQuestion(archive.name, *target_))) Import(*path, {});
    return;
  }
  OpenImage(ImageFileTarget(*path));
}

// Adds the image as the last entry and opens it. `then` runs after the listing has been shown,
// which lets Button9Click put its own line in place of the summary.
void TSavesFormController::OpenImage(const SavesTarget& image, std::function<void()> then) {
  afterWork_.clear();
  // The list shows one image, the one opened last, after the drives.
  std::erase_if(entries_, [](const DriveEntry& entry) { return !entry.target.isDrive; });
  entries_.push_back({image, MediumName(image)});
  entry_ = static_cast<int>(entries_.size() - 1);
  target_ = image;
  ShowEntries();
  view_.SetTitle(SavesTitle(target_));
  Reload(std::move(then));
}

// Whether the medium shown takes imports and deletes: it has a volume, and the check found it
// consistent or found nothing beyond what lostOnly stands for. The buttons, the Delete key, drops
// and the import of an archive all ask here, so they cannot disagree.
bool TSavesFormController::Changeable() const {
  return listing_.hasVolume && (listing_.consistent || listing_.lostOnly);
}

void TSavesFormController::Button8Click() {
  if (busy_ || !target_ || !listing_.hasVolume || !listing_.lostOnly) return;
  if (!view_.Confirm(RepairQuestion(*target_))) return;
  // The work captures a copy of the target, as the other long jobs do, so that it keeps to the
  // medium it was started for and never reads target_ in the background.
  RunLong(
      SavesWork::Repairing, [this, target = *target_](const SavesProgress&) { return source_.Repair(target); },
      [this](const SavesResult& result) {
        if (result.refusal == SavesRefusal::VolumeDamaged) {
          view_.ShowFailure(RepairRefusedSentence());
          return Reload();
        }
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::Repairing, result));
          return Reload();
        }
        // The line waits for the new reading, because CheckAfter falls back on listing_ when the
        // repair brought no check of its own.
        Reload([this, result] { ShowAfterWork(AfterChangeLine(RepairedLine(result.repaired), CheckAfter(result.check))); });
      });
}

void TSavesFormController::Button9Click() {
  if (busy_) return;
  const std::optional<int> size = view_.AskImageSize(NewImageSizeEntries());
  // The answer is an index into kNewImageSizes and not a size; a cancelled dialog or an index
  // outside the table ends the action before a file name is asked.
  if (!size || *size < 0 || *size >= static_cast<int>(std::size(kNewImageSizes))) return;
  const std::optional<std::string> path = view_.AskNewImageFileName(kNewImageName);
  if (!path) return;
  const std::uint64_t bytes = kNewImageSizes[static_cast<std::size_t>(*size)];
  RunLong(
      SavesWork::MakingImage, [this, path = *path, bytes](const SavesProgress&) { return source_.MakeImage(path, bytes); },
      [this, path = *path, bytes](const SavesResult& result) {
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::MakingImage, result));
          // RunLong has replaced the line with its progress text, so the summary of the medium
          // still open is put back.
          return ShowSummary();  // what is open stays open
        }
        const SavesTarget image = ImageFileTarget(path);
        OpenImage(image, [this, image, bytes, check = result.check] {
          ShowAfterWork(AfterChangeLine(MadeImageLine(image, bytes), CheckAfter(check)));
        });
      });
}

void TSavesFormController::Button2Click() {
  if (busy_ || !Changeable()) return;
  const std::optional<std::string> picked = view_.AskImportSource();
  if (!picked) return;
  ImportPicked(*picked);
}

// Shared by the Import button and by drops, so both take the same kinds of source. The game found
// from a save's parent folder travels in choices.game.
void TSavesFormController::ImportPicked(const std::string& picked) {
  const ImportPick pick = ImportPickOf(picked);
  SavesChoices choices;
  choices.game = pick.game;
  Import(pick.path, std::move(choices));
}

void TSavesFormController::Button3Click() {
  if (busy_ || !listing_.hasVolume) return;
  // An empty archive over a file there would lose it for nothing: nothing is asked, nothing written.
  if (listing_.games.empty()) return ShowAfterWork(NothingToExportLine());
  std::vector<ChosenOfGame> chosen = Chosen();
  const std::optional<std::string> zip = view_.AskExportFileName(ExportFileName(chosen));
  if (!zip) return;
  // Nothing selected: the whole unit, every game with its saves.
  if (chosen.empty()) {
    // Filled in for the wording of the line alone. The work below calls Chosen() anew, so with
    // nothing selected it still passes Export an empty selection and not a list of every game.
    for (const GameInfo& game : listing_.games) chosen.push_back({&game, true, {}});
  }
  // Worded now, while the pointers in `chosen` still lead to the games shown; the finishing step
  // takes only the finished text.
  const std::string done = ExportedLine(chosen, ImageFileTarget(*zip).name);
  RunLong(
      SavesWork::Exporting,
      [this, target = *target_, what = SelectionsOf(Chosen()), zip = *zip](const SavesProgress& progress) {
        return source_.Export(target, what, zip, progress);
      },
      [this, done](const SavesResult& result) {
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::Exporting, result));
          ShowSummary();  // the unit is as it was: its line comes back, the selection stays
          return;
        }
        ShowAfterWork(done);
      });
}

void TSavesFormController::Button4Click() {
  if (busy_ || !Changeable()) return;
  std::vector<ChosenOfGame> chosen = Chosen();
  if (chosen.empty() || !view_.Confirm(DeleteQuestion(chosen))) return;
  // Taken before the loop below rewrites `chosen`, so that the line tells what the user picked, in
  // the terms of the question just confirmed.
  const std::string done = DeletedLine(chosen);
  // The list shows no game without saves: a game's last saves take its folder
  // (its name and picture) with them, as the question said.
  for (ChosenOfGame& of : chosen) {
    // With both saves of a two-save game selected, the entry becomes the whole game with no saves
    // listed; with one of the two selected it stays a single save.
    if (!of.AllItsSaves()) continue;
    of.wholeGame = true;
    of.saves.clear();
  }
  RunLong(
      SavesWork::Deleting,
      [this, target = *target_, what = SelectionsOf(chosen)](const SavesProgress& progress) {
        return source_.Delete(target, what, progress);
      },
      [this, done](const SavesResult& result) {
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::Deleting, result));
          // A delete that failed may have removed something already, so the medium is read again;
          // a failed export changes nothing there and needs no new reading.
          return Reload();
        }
        Reload([this, done, check = result.check] { ShowAfterWork(AfterChangeLine(done, CheckAfter(check))); });
      });
}

void TSavesFormController::Button5Click() {
  // A volume is not required, since formatting is also for a medium without one. The reading must
  // have succeeded, though, because the refusals and the question below rest on what it found.
  if (busy_ || !target_ || !listing_.outcome.ok()) return;
  // What the medium holds instead of a unit is named; a console disk is never formatted whole.
  if (listing_.contents.kind == MediumKind::ConsoleDisk) {
    return view_.ShowFailure(MediumName(*target_) +
                             " holds a console hard disk: it is never formatted whole as one memory unit.");
  }
  // Refused before the question: the engine would refuse it after (Status::SystemDisk).
  if (target_->systemDisk) {
    return view_.ShowFailure(MediumName(*target_) + " is the disk this system runs from: Kallowen does not write to it.");
  }
  std::string question = FormatQuestion(*target_);
  // Contents other than a unit are named in front of the question, unless formatting would lose
  // nothing. With a volume present the plain question is asked.
  if (!listing_.hasVolume && !FormatLosesNothing(listing_.contents)) {
    question = MediumName(*target_) + " holds " + ContentsText(listing_.contents) + ". " + question;
  }
  if (!view_.Confirm(question)) return;
  RunLong(
      SavesWork::Formatting,
      [this, target = *target_](const SavesProgress& progress) { return source_.Format(target, progress); },
      [this, target = *target_](const SavesResult& result) {
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::Formatting, result));
          return Reload();
        }
        Reload([this, target, check = result.check] { ShowAfterWork(FormattedLine(target, CheckAfter(check))); });
      });
}

void TSavesFormController::Button6Click() {
  // The callbacks of running work hold `this` and the view, so the window stays open until they
  // have come back.
  if (!busy_) view_.Close();
}

void TSavesFormController::TreeView1Change() { UpdateButtons(); }

void TSavesFormController::TreeView1ColumnClick(int column) {
  if (busy_ || column < 0 || column > kDateColumn) return;
  // Must come before sortColumn_ is overwritten. Clicking one column three times gives ascending,
  // descending, ascending; clicking another column starts at ascending again.
  sortDescending_ = column == sortColumn_ && !sortDescending_;
  sortColumn_ = column;
  // The selection is kept as folder names, because sorting moves the rows and the old indexes
  // would then point to other games and saves.
  const std::vector<SavesSelection> selected = SelectedLines();
  ShowListing(listing_);
  Select(selected);
}

// Selects the rows whose folder names are in `what`. An empty save folder stands for the game's
// own row, marked by child -1. Names the listing does not hold are passed over, so a selection may
// outlive a reading that lost some of its entries.
void TSavesFormController::Select(const std::vector<SavesSelection>& what) {
  // Folder names as FATX compares them: letters of either case alike.
  const auto named = [&](std::string_view title, std::string_view save) {
    return std::any_of(what.begin(), what.end(), [&](const SavesSelection& one) {
      return SameFatxName(one.titleId, title) && SameFatxName(one.saveFolder, save);
    });
  };
  std::vector<TreePlace> places;
  for (std::size_t i = 0; i < listing_.games.size(); ++i) {
    const GameInfo& game = listing_.games[i];
    if (named(game.titleId, {})) places.push_back({static_cast<int>(i), -1});
    for (std::size_t j = 0; j < game.saves.size(); ++j) {
      if (named(game.titleId, game.saves[j].folder)) places.push_back({static_cast<int>(i), static_cast<int>(j)});
    }
  }
  view_.SelectItems(places);
  UpdateButtons();
}

void TSavesFormController::DeleteKey() {
  if (!busy_ && Changeable() && !Chosen().empty()) Button4Click();
}

bool TSavesFormController::AcceptsDrop() const { return !busy_ && Changeable(); }

void TSavesFormController::Dropped(const std::vector<std::string>& paths) {
  if (!AcceptsDrop() || paths.empty()) return;
  // Only the first of several dropped paths is imported.
  ImportPicked(paths.front());
}

// Starts an import into the open medium, so target_ must be set. When the import stops before
// changing anything because a decision is needed, the finishing step asks, adds the answer to
// `choices` and starts the import again with it. Each kind of question is guarded by the answer
// recorded for it, so the rounds come to an end.
void TSavesFormController::Import(const std::string& source, SavesChoices choices) {
  RunLong(
      SavesWork::Importing,
      [this, target = *target_, source, choices](const SavesProgress& progress) {
        return source_.Import(target, source, choices, progress);
      },
      [this, source, choices](const SavesResult& result) mutable {
        // Asking and starting over is right only while nothing has been written. A clash reported
        // after a change falls through to the failure message and a new reading.
        if (result.refusal == SavesRefusal::Clash && !result.changed) {
          if (AskAboutClashes(result, SavesWork::Importing, {}, choices)) Import(source, std::move(choices));
          return;
        }
        // Two copies of a save side by side in the archive: which one is the user's to say.
        if (result.refusal == SavesRefusal::TwiceInArchive && !result.changed && choices.from.empty() &&
            result.clashFolders.size() == 2 && result.clashFolders[0] != result.clashFolders[1]) {
          // Yes takes the first folder and No the second. There is no third answer, which is why
          // exactly two different folders are required above.
          choices.from = result.clashFolders[view_.Confirm(WhichCopyQuestion(result)) ? 0 : 1];
          // An empty `from` means that no copy has been picked, so leaving it empty would bring
          // the same question up again in the next round.
          if (choices.from.empty()) choices.from = ".";  // the archive's top
          Import(source, std::move(choices));
          return;
        }
        // The disk's title data in the way: replaced only when the user says so.
        if (result.refusal == SavesRefusal::TitleDataClash && !result.changed && !choices.replaceTitleData) {
          // Nothing was changed, so a No needs no new reading, only the summary in place of the
          // progress text.
          if (!view_.Confirm(TitleDataQuestion(result, listing_.partition))) return ShowSummary();
          choices.replaceTitleData = true;
          Import(source, std::move(choices));
          return;
        }
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::Importing, result));
          Reload();
          return;
        }
        // Runs after ShowListing has stored the new reading: WrittenLine and SelectAdded look into
        // listing_, and what was just imported is in it only from then on.
        Reload([this, result, kept = !choices.keep.empty()] {
          // What came in, title data included, then the check that ended the import: the free space, or what it found.
          const std::string written = WrittenLine(SavesWork::Importing, result.added, kept, listing_);
          ShowAfterWork(AfterChangeLine(WithTitleData(written, !result.added.empty(), result, listing_.partition),
                                        CheckAfter(result.check)));
          SelectAdded(result.added);
        });
      });
}

void TSavesFormController::Button7Click() {
  const std::vector<ChosenOfGame> chosen = Chosen();
  if (busy_ || !listing_.hasVolume || chosen.empty()) return;
  // Taken as folder names before the dialogs, so the copy no longer depends on rows or on pointers
  // into listing_.
  const std::vector<SavesSelection> what = SelectionsOf(chosen);
  const std::vector<CopyTarget> drives = CopyTargets();
  std::vector<std::string> entries;
  for (const CopyTarget& drive : drives) entries.push_back(drive.text);
  // The image entry stands last. With two drives the answers 0 and 1 are the drives and 2 asks for
  // an image file.
  entries.emplace_back(kCopyToImageEntry);
  const std::optional<int> entry = view_.AskCopyTarget(entries);
  if (!entry || *entry < 0 || *entry >= static_cast<int>(entries.size())) return;
  SavesTarget to;
  if (*entry < static_cast<int>(drives.size())) {
    to = drives[static_cast<std::size_t>(*entry)].target;
  } else {
    const std::optional<std::string> path = view_.AskImageFileName();
    if (!path) return;
    to = ImageFileTarget(*path);
  }
  // A chosen image file may be the very medium that is open. Media are told apart by the text of
  // their path, and the refusal is worded like one from the source without starting any work.
  if (to.path == target_->path) {
    view_.ShowFailure(FailureSentence(SavesWork::Copying, MakeSavesResult(Outcome::Success(), SavesRefusal::SameMedium)));
    return;
  }
  Copy(to, what, {});
}

// Copies `what` from the open medium to `to`. Only the target is written, so the open medium is
// not read again afterwards. Clashes are settled as in Import: ask, record the answers in
// `choices` and run again with the same selection.
void TSavesFormController::Copy(const SavesTarget& to, std::vector<SavesSelection> what, SavesChoices choices) {
  RunLong(
      SavesWork::Copying,
      [this, from = *target_, to, what, choices](const SavesProgress& progress) {
        return source_.Copy(from, what, to, choices, progress);
      },
      [this, to, what, choices](const SavesResult& result) mutable {
        const std::string named = MediumName(to);
        if (result.refusal == SavesRefusal::Clash && !result.changed) {
          if (AskAboutClashes(result, SavesWork::Copying, named, choices)) Copy(to, std::move(what), std::move(choices));
          return;
        }
        if (!result.ok()) {
          view_.ShowFailure(FailureSentence(SavesWork::Copying, result));
          ShowListing(listing_);  // this unit is as it was
          return;
        }
        // The check that ended the copy is the target's.
        ShowAfterWork(AfterChangeLine(WrittenLine(SavesWork::Copying, result.added, !choices.keep.empty(), listing_, named),
                                      result.check, named));
        // The list is this unit's: what was copied stays selected.
        SelectAdded(what);
      });
}

// Asks about each clash and records the answers in `choices`. True means every clash now has an
// answer and the caller should start over; false means the failure has been shown and the window
// brought up to date, so the caller has nothing left to do.
bool TSavesFormController::AskAboutClashes(const SavesResult& result, SavesWork work, const std::string& copyTarget,
                                           SavesChoices& choices) {
  // Only the saves on the unit with other contents are asked about; a name
  // twice in the archive is no question of replacing.
  const std::vector<SavesSelection>& clashes = result.clashes;
  const auto decided = [&](const SavesSelection& one) {
    return std::find(choices.replace.begin(), choices.replace.end(), one) != choices.replace.end() ||
           std::find(choices.keep.begin(), choices.keep.end(), one) != choices.keep.end();
  };
  // Asked already and in the way all the same: asking again would never end.
  if (clashes.empty() || std::any_of(clashes.begin(), clashes.end(), decided)) {
    view_.ShowFailure(FailureSentence(work, result));
    // A copy leaves the open medium as it was, so the stored listing is enough; after an import
    // the medium itself is read again.
    if (work == SavesWork::Copying) ShowListing(listing_); else Reload();
    return false;
  }
  for (std::size_t i = 0; i < clashes.size(); ++i) {
    const SavesSelection& one = clashes[i];
    // clashCopies may be shorter than the list of clashes; a clash without an entry there is asked
    // about with a null pointer.
    const SavesResult::ClashCopies* times = i < result.clashCopies.size() ? &result.clashCopies[i] : nullptr;
    // The escaped folder names are what the question falls back on. They give way to the shown
    // titles only where the open medium lists the same game and save.
    std::string game = EscapeForDisplay(one.titleId);
    std::string save = EscapeForDisplay(one.saveFolder);
    const SaveInfo* shown = nullptr;  // this unit's copy: an import's in the way, a copy's coming
    for (const GameInfo& known : listing_.games) {
      if (!SameFatxName(known.titleId, one.titleId)) continue;
      game = GameTitle(known);
      for (const SaveInfo& saveInfo : known.saves) {
        if (!SameFatxName(saveInfo.folder, one.saveFolder)) continue;
        save = SaveTitle(saveInfo);
        shown = &saveInfo;
      }
    }
    const bool replace = view_.Confirm(ReplaceSaveQuestion(game, save, work, copyTarget, shown, times));
    (replace ? choices.replace : choices.keep).push_back(one);
  }
  return true;
}

// The check that came with a change is used when it was done. Otherwise one is built from
// listing_, so this must be called after the reload that follows the change; called earlier, it
// would report the state before it.
SavesCheck TSavesFormController::CheckAfter(const SavesCheck& check) const {
  if (check.done) return check;
  // Not checked at the change's end (a source that does not): the reading since is the verdict.
  SavesCheck read;
  read.done = listing_.outcome.ok() && listing_.hasVolume;
  read.consistent = listing_.consistent;
  read.problems = listing_.problems;
  read.lostOnly = listing_.lostOnly;
  read.crossLinks = listing_.crossLinks;
  read.freeBytes = listing_.freeBytes;
  return read;
}

// With nothing added, the current selection stays as it is.
void TSavesFormController::SelectAdded(const std::vector<SavesSelection>& added) {
  if (!added.empty()) Select(added);
}

// The text is also kept in afterWork_, so ShowSummary shows it again when the tree is redrawn, for
// example after a click on a column. It lasts until the next long job or until another medium is
// opened.
void TSavesFormController::ShowAfterWork(std::string line) {
  afterWork_ = std::move(line);
  view_.SetCaption(kSavesLine, afterWork_);
}

// Leaves out the open medium by comparing paths, since copying a medium onto itself is refused.
std::vector<TSavesFormController::CopyTarget> TSavesFormController::CopyTargets() const {
  // The drive list's other entries: the sticks, and an image opened before.
  std::vector<CopyTarget> targets;
  for (const DriveEntry& entry : entries_) {
    if (!target_ || entry.target.path != target_->path) targets.push_back({entry.text, entry.target});
  }
  return targets;
}

// Reads the open medium again; target_ must be set. The reading goes into a shared listing and not
// into listing_, because handlers may still read listing_ while the work runs. `then` comes after
// ShowListing, so it sees the new contents.
void TSavesFormController::Reload(std::function<void()> then) {
  auto listing = std::make_shared<SavesListing>();
  busy_ = true;
  UpdateButtons();
  view_.SetCaption(kSavesLine, ProgressLine(SavesWork::Reading, 0, 0));
  view_.RunInBackground(
      [this, listing, target = *target_](const TSavesFormView::Report&) { *listing = source_.List(target); },
      [](std::uint64_t, std::uint64_t) {},
      [this, listing, then = std::move(then)] {
        busy_ = false;
        ShowListing(*listing);
        if (then) then();
        TakeUpDrivesChanged();
      });
}

// Common path for work that reports progress. `run` is called in the background and must keep to
// what it captured; `finish` gets the result back in the window. The buttons are disabled before
// the work starts, and the handlers check busy_ as well.
void TSavesFormController::RunLong(SavesWork work, Work run, Finish finish) {
  auto result = std::make_shared<SavesResult>();
  afterWork_.clear();  // the line after the last import or copy lasts until the next action
  busy_ = true;
  UpdateButtons();
  view_.SetCaption(kSavesLine, ProgressLine(work, 0, 0));
  view_.RunInBackground(
      [result, run = std::move(run)](const TSavesFormView::Report& report) { *result = run(report); },
      [this, work](std::uint64_t done, std::uint64_t total) {
        view_.SetCaption(kSavesLine, ProgressLine(work, done, total));
      },
      [this, result, finish = std::move(finish)] {
        // Cleared before `finish`, which often starts the next job (a Reload, or an import with
        // new answers) and so sets it again. TakeUpDrivesChanged comes last and then leaves the
        // drive list alone until that job is done.
        busy_ = false;
        UpdateButtons();
        finish(*result);
        TakeUpDrivesChanged();
      });
}

void TSavesFormController::ShowListing(const SavesListing& listing) {
  // Several callers pass listing_ itself to have it redrawn; the test spares the assignment of the
  // whole listing to itself.
  if (&listing != &listing_) listing_ = listing;
  // Sorting changes listing_ itself and must come before FillTree, so that row numbers and indexes
  // agree. A negative sortColumn_ leaves the order in which the medium was read.
  if (sortColumn_ >= 0) {
    SortBy(listing_.games, sortColumn_, sortDescending_, GameTitle);
    for (GameInfo& game : listing_.games) SortBy(game.saves, sortColumn_, sortDescending_, SaveTitle);
  }
  if (target_) view_.SetTitle(SavesTitle(target_, listing_.partition));  // a console disk's "(E:)" once read
  view_.FillTree(TreeOf(listing_));
  view_.ShowSortColumn(sortColumn_, sortDescending_);
  ShowSummary();
  UpdateButtons();
}

// The line after finished work has precedence, then the summary of the open medium, then the text
// for nothing open.
void TSavesFormController::ShowSummary() {
  if (!afterWork_.empty()) {
    view_.SetCaption(kSavesLine, afterWork_);
  } else if (target_) {
    view_.SetCaption(kSavesLine, SummaryLine(*target_, listing_));
  } else {
    view_.SetCaption(kSavesLine, NothingOpenLine());
  }
}

// Works out every button anew from busy_, listing_, target_ and the selection. Nothing else
// enables them, so it must follow each change to one of these.
void TSavesFormController::UpdateButtons() {
  const bool idle = !busy_;
  const bool volume = idle && listing_.hasVolume;
  view_.SetEnabled(kSavesDriveList, idle);
  view_.SetEnabled(kOpenImageButton, idle);
  // A unit the check finds damaged refuses changes: Import and Delete wait
  // for a repair or a format, and the line says which; copying off it reads only.
  const bool changeable = idle && Changeable();
  view_.SetEnabled(kNewImageButton, idle);
  view_.SetEnabled(kImportButton, changeable);
  view_.SetEnabled(kExportButton, volume);
  view_.SetEnabled(kDeleteButton, changeable && !SelectedLines().empty());
  view_.SetEnabled(kCopyButton, volume && !SelectedLines().empty());
  // No volume is asked for, so a medium that was read but holds no unit can be formatted; a failed
  // reading keeps the button off.
  view_.SetEnabled(kFormatButton, idle && target_.has_value() && listing_.outcome.ok());
  view_.SetEnabled(kRepairButton, volume && listing_.lostOnly);
  view_.SetEnabled(kCloseButton, idle);
}

// Turns the selected rows into folder names, with an empty save folder for a game's own row. Rows
// outside listing_ are skipped, which covers a tree that does not match the listing at that
// moment.
std::vector<SavesSelection> TSavesFormController::SelectedLines() const {
  std::vector<SavesSelection> lines;
  for (const TreePlace& place : view_.SelectedItems()) {
    if (place.item < 0 || place.item >= static_cast<int>(listing_.games.size())) continue;
    const GameInfo& game = listing_.games[static_cast<std::size_t>(place.item)];
    if (place.child < 0) {
      lines.push_back({game.titleId, {}});
    } else if (place.child < static_cast<int>(game.saves.size())) {
      lines.push_back({game.titleId, game.saves[static_cast<std::size_t>(place.child)].folder});
    }
  }
  return lines;
}

// Each ChosenOfGame points to its game in listing_, so the result is good only until the next
// ShowListing replaces or sorts the games. Work that outlasts the handler takes SelectionsOf of it
// instead.
std::vector<ChosenOfGame> TSavesFormController::Chosen() const { return GroupByGame(listing_.games, SelectedLines()); }

std::vector<SavesSelection> TSavesFormController::Selections() const { return SelectionsOf(Chosen()); }

// The names must match the handler names in the form's description letter for letter; an unknown
// one runs nothing and returns false. TreeView1ColumnClick and Dropped take arguments and cannot
// stand in this table, whose handlers take none.
bool TSavesFormController::Invoke(std::string_view handler) {
  static constexpr HandlerEntry<TSavesFormController> kHandlers[] = {
      {"Button1Click", &TSavesFormController::Button1Click},
      {"Button2Click", &TSavesFormController::Button2Click},
      {"Button3Click", &TSavesFormController::Button3Click},
      {"Button4Click", &TSavesFormController::Button4Click},
      {"Button5Click", &TSavesFormController::Button5Click},
      {"Button6Click", &TSavesFormController::Button6Click},
      {"Button7Click", &TSavesFormController::Button7Click},
      {"Button8Click", &TSavesFormController::Button8Click},
      {"Button9Click", &TSavesFormController::Button9Click},
      {"TreeView1Change", &TSavesFormController::TreeView1Change},
      {"ComboBox1Change", &TSavesFormController::ComboBox1Change},
      {"FormShow", &TSavesFormController::FormShow},
      {"DrivesChanged", &TSavesFormController::DrivesChanged},
      {"FormClose", &TSavesFormController::FormClose},
  };
  return InvokeByName<TSavesFormController>(*this, kHandlers, handler);
}

}  // namespace kallowen::ui
