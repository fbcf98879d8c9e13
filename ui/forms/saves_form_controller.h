#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/chosen_saves.h"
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
  void Button3Click();  // "Export…": the selected games and saves, or the whole unit
  void Button4Click();  // "Delete": the selected games and saves, asking first
  void Button5Click();  // "Format…", asking first
  void Button6Click();  // "Close"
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

  void Reload();
  void Import(const std::string& source, bool replace);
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
  std::optional<SavesTarget> target_;
  SavesListing listing_;
  bool listed_ = false;  // listing_ is the medium's, read without failure
  bool busy_ = false;
  int sortColumn_ = -1;  // -1: as the unit stores them
  bool sortDescending_ = false;
};

}  // namespace kallowen::ui
