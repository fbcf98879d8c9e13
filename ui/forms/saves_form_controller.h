#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/saves_source.h"
#include "ui/forms/saves_texts.h"

namespace kallowen::ui {

class TSavesFormView;

// The saves window's behaviour, whatever toolkit draws it. It keeps the
// medium the window works on and the last listing of it, asks the user before
// every change that loses something, runs the engine's work through the view
// away from the window's thread, and turns outcomes into the window's texts.
// While work runs every button is disabled and the window cannot be closed.
class TSavesFormController {
 public:
  // `target`: the drive the main window had chosen; none, and only an image can be opened.
  TSavesFormController(TSavesFormView& view, SavesSource& source, std::optional<SavesTarget> target)
      : view_(view), source_(source), target_(std::move(target)) {}

  void FormShow();      // reads the medium
  void FormClose() {}
  void Button1Click();  // "Open image…"
  void Button2Click();  // "Import…"
  void Button3Click();  // "Export…": the selected game or save, or the whole unit
  void Button4Click();  // "Delete": the selected game or save, asking first
  void Button5Click();  // "Format…", asking first
  void Button6Click();  // "Close"
  // "Copy to…": the selected game or save onto another drive or an image file,
  // merged as an import is, asking about each save in the way.
  void Button7Click();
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

 private:
  using Work = std::function<SavesResult(const SavesProgress& progress)>;
  using Finish = std::function<void(const SavesResult& result)>;

  // A drive a copy may go to, as the main window's list shows it.
  struct CopyTarget {
    std::string text;
    SavesTarget target;
  };

  // Reads the medium; `then` runs once the listing is shown.
  void Reload(std::function<void()> then = {});
  void Import(const std::string& source, SavesChoices choices);
  void Copy(const SavesTarget& to, std::vector<SavesSelection> what, SavesChoices choices);
  // For a refusal over saves in the way, one question per save; true when
  // each was answered and `choices` now decides them, to be tried again.
  bool AskAboutClashes(const SavesResult& result, SavesWork work, const std::string& copyTarget,
                       SavesChoices& choices);
  // The saves an import or copy wrote, selected in the list read again.
  void SelectAdded(const std::vector<SavesSelection>& added);
  // What the line says after an import or a copy, until the next action.
  void ShowAfterWork(std::string line);
  std::vector<CopyTarget> CopyTargets() const;
  void RunLong(SavesWork work, Work run, Finish finish);
  void ShowListing(const SavesListing& listing);
  void UpdateButtons();
  void Select(const SavesSelection& what);
  // The selected game or save; nothing when nothing is selected.
  std::optional<SavesSelection> Selection() const;
  const GameInfo* SelectedGame() const;
  const SaveInfo* SelectedSave() const;

  TSavesFormView& view_;
  SavesSource& source_;
  std::optional<SavesTarget> target_;
  SavesListing listing_;
  bool listed_ = false;  // listing_ is the medium's, read without failure
  bool busy_ = false;
  std::string afterWork_;  // the line after an import or copy; empty: the listing's
  int sortColumn_ = -1;  // -1: as the unit stores them
  bool sortDescending_ = false;
};

}  // namespace kallowen::ui
