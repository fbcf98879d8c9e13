#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/chosen_saves.h"
#include "ui/forms/saves_source.h"
#include "ui/forms/saves_texts.h"
#include "volume/drive_list.h"

namespace kallowen::ui {

class DriveSource;
class TSavesFormView;

// The saves window's behaviour, whatever toolkit draws it. It keeps the
// medium the window works on and the last listing of it, asks the user before
// every change that loses something, runs the engine's work through the view
// away from the window's thread, and turns outcomes into the window's texts.
// While work runs every button and the drive list are disabled and the
// window cannot be closed.
class TSavesFormController {
 public:
  // Works on `target` alone, the drive list's only entry; none: only an image can be opened.
  TSavesFormController(TSavesFormView& view, SavesSource& source, std::optional<SavesTarget> target)
      : view_(view), source_(source), target_(std::move(target)) {}
  // Lists the removable drives `drives` offers, those that hold a unit first,
  // and works on `chosen` (the main window's drive) where it is one of them,
  // else on the first with a unit, else the first. The drives are probed
  // through the system's own opener, asking nobody; `drives` may be asked
  // away from the window's thread.
  TSavesFormController(TSavesFormView& view, SavesSource& source, DriveSource& drives,
                       std::optional<SavesTarget> chosen)
      : view_(view), source_(source), drives_(&drives), chosen_(std::move(chosen)) {}

  void FormShow();      // lists and probes the drives, then reads the medium
  // Drives came or went: the list is filled again, the entry shown kept where
  // it is still there; a drive shown that is gone says so. While work runs, once it has ended.
  void DrivesChanged();
  void FormClose() {}
  void ComboBox1Change();  // another entry of the drive list: reads it
  void Button1Click();  // "Open image…"
  void Button2Click();  // "Import…"
  void Button3Click();  // "Export…": the selected games and saves, or the whole unit
  void Button4Click();  // "Delete": the selected games and saves, asking first
  void Button5Click();  // "Format…", asking first
  void Button6Click();  // "Close"
  // "Copy to…": the selected games and saves onto another drive or an image file,
  // merged as an import is, asking about each save in the way.
  void Button7Click();
  // "Repair…": frees what an interrupted change left, asking first. Enabled
  // only on a unit with nothing else wrong.
  void Button8Click();
  // "New image…": a new image file of a size chosen, formatted, then opened.
  void Button9Click();
  void TreeView1Change();
  // A click on a column's header: the lines sorted by it, again: the other way round.
  void TreeView1ColumnClick(int column);

  // The Delete key on the list: as "Delete", when it is enabled.
  void DeleteKey();
  // Whether files dropped onto the list now would be imported.
  bool AcceptsDrop() const;
  // Files or folders dropped onto the list: the first is imported.
  void Dropped(const std::vector<std::string>& paths);

  // Runs the handler kSavesForm names; false when the name is none of them.
  bool Invoke(std::string_view handler);

  // False while work runs: the window stays open until it has ended.
  bool CanClose() const { return !busy_; }
  bool Busy() const { return busy_; }
  const std::optional<SavesTarget>& Target() const { return target_; }
  const SavesListing& Listing() const { return listing_; }

  // The selected games and saves in the list's order; a save whose game is
  // selected too is left out, the game takes it. Empty: nothing selected.
  std::vector<SavesSelection> Selections() const;

 private:
  using Work = std::function<SavesResult(const SavesProgress& progress)>;
  using Finish = std::function<void(const SavesResult& result)>;

  // An entry of the drive list: what it opens, and its text.
  struct DriveEntry {
    SavesTarget target;
    std::string text;
  };

  // The drives with units read in the background, then handed to `then`.
  void ReadDrives(std::function<void(std::vector<Drive>)> then);
  void ShowDrives(std::vector<Drive> drives);
  // The drive list filled again after DrivesChanged.
  void RefreshDrives(std::vector<Drive> drives);
  // A change of drives that came while work ran, taken up now.
  void TakeUpDrivesChanged();
  void ShowEntries();
  void Open(std::size_t entry);

  // A drive a copy may go to, as the main window's list shows it.
  struct CopyTarget {
    std::string text;
    SavesTarget target;
  };

  // Reads the medium; `then` runs once the listing is shown.
  void Reload(std::function<void()> then = {});
  // What Import…'s picker or a drop gave (ImportPickOf), imported.
  void ImportPicked(const std::string& picked);
  void Import(const std::string& source, SavesChoices choices);
  void Copy(const SavesTarget& to, std::vector<SavesSelection> what, SavesChoices choices);
  // For a refusal over saves in the way, one question per save; true when
  // each was answered and `choices` now decides them, to be tried again.
  bool AskAboutClashes(const SavesResult& result, SavesWork work, const std::string& copyTarget,
                       SavesChoices& choices);
  // The saves an import or copy wrote, selected in the list read again.
  void SelectAdded(const std::vector<SavesSelection>& added);
  // The check that ended a change on this unit; where the source ran none, the listing read since.
  SavesCheck CheckAfter(const SavesCheck& check) const;
  // What the line says after an action, until the next action.
  void ShowAfterWork(std::string line);
  // Opens the image file `image` as the drive list's image entry; `then` once it is read.
  void OpenImage(const SavesTarget& image, std::function<void()> then = {});
  // Import, Delete and a drop change the unit: not one the check finds damaged beyond lost clusters.
  bool Changeable() const;
  std::vector<CopyTarget> CopyTargets() const;
  void RunLong(SavesWork work, Work run, Finish finish);
  void ShowListing(const SavesListing& listing);
  void ShowSummary();
  void UpdateButtons();
  // Every selected line, in the list's order, saves under a selected game included.
  std::vector<SavesSelection> SelectedLines() const;
  // Selects exactly the lines `what` names that the list holds.
  void Select(const std::vector<SavesSelection>& what);
  // The selection by game, the list's order.
  std::vector<ChosenOfGame> Chosen() const;

  TSavesFormView& view_;
  SavesSource& source_;
  DriveSource* drives_ = nullptr;      // none: `target_` is the only entry
  std::optional<SavesTarget> chosen_;  // the main window's drive
  std::optional<SavesTarget> target_;
  std::vector<DriveEntry> entries_;    // the drive list: drives, then the image opened
  int entry_ = -1;                     // the entry `target_` is
  SavesListing listing_;
  bool listed_ = false;  // listing_ is the medium's, read without failure
  bool busy_ = false;
  bool drivesChanged_ = false;  // drives came or went while work ran
  std::string afterWork_;  // the line after an import or copy; empty: the listing's
  int sortColumn_ = -1;  // -1: as the unit stores them
  bool sortDescending_ = false;
};

}  // namespace kallowen::ui
