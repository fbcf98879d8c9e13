#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_view.h"
#include "ui/forms/saves_source.h"

namespace kallowen::ui::testing {

// A 64 MiB stick as the saves window names it: "sdx (Cruzer Blade, 64.0 MiB)".
inline SavesTarget FakeStick() { return SavesTarget{"/dev/sdx", "sdx", "Cruzer Blade", 64u << 20, true}; }

// A saves window without a toolkit: it keeps what the controller set, answers
// dialogs and questions from queues (an empty queue answers "Cancel" or "No"
// and counts as unexpected), keeps failures, and runs background work at once
// unless `holdWork`, when it waits in `held` until RunHeld().
class FakeSavesFormView final : public TSavesFormView {
 public:
  std::map<std::string, std::string, std::less<>> captions;
  std::string title;
  std::optional<std::pair<int, bool>> sortShown;  // the column marked sorted, and whether descending
  std::map<std::string, bool, std::less<>> enabled;
  std::vector<TreeItem> tree;
  std::vector<TreePlace> selected;  // in the list's order
  std::vector<std::string> drives;  // the drive list's entries
  int drive = -1;                   // the entry it shows
  std::deque<std::optional<std::string>> images, imports, exports;
  std::vector<std::string> suggestedExports;
  std::deque<std::optional<int>> copyTargets;  // "Copy to…"'s menu: the entry chosen, nothing: cancelled
  std::vector<std::vector<std::string>> copyMenus;  // the entries each menu offered
  std::deque<std::optional<int>> sizes;  // "New image…"'s menu: the entry chosen, nothing: cancelled
  std::deque<std::optional<std::string>> newImages;
  std::vector<std::string> sizeMenu;  // the entries the last size menu offered
  std::deque<bool> answers;
  std::vector<std::string> questions;
  std::vector<std::string> failures;
  std::vector<std::string> progressLines;  // the line's texts while work ran
  int unexpected = 0;
  int closes = 0;
  bool holdWork = false;
  std::vector<std::function<void()>> held;
  TSavesFormController* controller = nullptr;  // what a selection change reaches

  void SetCaption(std::string_view control, std::string_view text) override;
  void SetTitle(std::string_view text) override { title = text; }
  void SetEnabled(std::string_view control, bool on) override { enabled[std::string(control)] = on; }
  void FillDrives(const std::vector<std::string>& entries, int selected) override {
    drives = entries;
    drive = selected;
  }
  int SelectedDrive() const override { return drive; }
  void FillTree(const std::vector<TreeItem>& items) override;
  std::vector<TreePlace> SelectedItems() const override { return selected; }
  void SelectItems(const std::vector<TreePlace>& places) override;
  void ShowSortColumn(int column, bool descending) override {
    sortShown = column < 0 ? std::nullopt : std::optional(std::pair(column, descending));
  }
  std::optional<std::string> AskImageFileName() override { return Next(images); }
  std::optional<std::string> AskImportSource() override { return Next(imports); }
  std::optional<std::string> AskExportFileName(std::string_view suggested) override;
  std::optional<int> AskCopyTarget(const std::vector<std::string>& entries) override;
  std::optional<int> AskImageSize(const std::vector<std::string>& entries) override;
  std::optional<std::string> AskNewImageFileName(std::string_view) override { return Next(newImages); }
  bool Confirm(std::string_view question) override;
  void ShowFailure(std::string_view sentence) override { failures.emplace_back(sentence); }
  void RunInBackground(std::function<void(const Report& report)> work, Report progress,
                       std::function<void()> finished) override;
  void Close() override { ++closes; }

  // The user selects a line (nothing: clears the selection).
  void Select(std::optional<TreePlace> place);
  // The user selects several lines at once, as Ctrl-clicks do.
  void SelectLines(std::vector<TreePlace> places);
  // The first cell of every selected line, a save's indented by two spaces.
  std::vector<std::string> SelectedLines() const;
  // The user chooses an entry of the drive list.
  void ChooseDrive(int entry);
  void RunHeld();
  std::string Caption(std::string_view control) const;
  bool Enabled(std::string_view control) const;
  // The first cell of every line, a save's indented by two spaces.
  std::vector<std::string> Lines() const;

 private:
  std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers);
};

// A memory unit in memory: games and saves, and what each change does to them.
// Each call is recorded; `next` results, when queued, answer the next change instead.
class FakeSavesSource final : public SavesSource {
 public:
  SavesListing listing;
  std::deque<SavesResult> next;
  // "list PATH", "import PATH", "export T/S,T2 ZIP", "delete T/S", "copy T/S PATH", "format PATH",
  // "repair PATH", "new PATH BYTES"; an
  // import or copy given choices adds " replace T/S,… keep T/S,…" (" replace " alone: the whole unit)
  std::vector<std::string> calls;
  std::uint64_t progressSteps = 4;

  SavesListing List(const SavesTarget& target) override;
  SavesResult Import(const SavesTarget& target, const std::string& archive, const SavesChoices& choices,
                     const SavesProgress& progress) override;
  SavesResult Export(const SavesTarget& target, const std::vector<SavesSelection>& what, const std::string& zipPath,
                     const SavesProgress& progress) override;
  SavesResult Delete(const SavesTarget& target, const std::vector<SavesSelection>& what,
                     const SavesProgress& progress) override;
  SavesResult Copy(const SavesTarget& from, const std::vector<SavesSelection>& what, const SavesTarget& to,
                   const SavesChoices& choices, const SavesProgress& progress) override;
  SavesResult Format(const SavesTarget& target, const SavesProgress& progress) override;
  SavesResult Repair(const SavesTarget& target) override;
  SavesResult MakeImage(const std::string& path, std::uint64_t bytes) override;

 private:
  SavesResult Answer(const SavesProgress& progress);
};

// A unit whose import reports a quarter done, then waits until the test lets
// it go on: for a window that must keep answering while work runs.
class GatedSavesSource final : public SavesSource {
 public:
  explicit GatedSavesSource(SavesListing listing) : listing_(std::move(listing)) {}

  SavesListing List(const SavesTarget&) override { return listing_; }
  SavesResult Import(const SavesTarget&, const std::string&, const SavesChoices&,
                     const SavesProgress& progress) override;
  SavesResult Export(const SavesTarget&, const std::vector<SavesSelection>&, const std::string&,
                     const SavesProgress&) override {
    return {};
  }
  SavesResult Delete(const SavesTarget&, const std::vector<SavesSelection>&, const SavesProgress&) override {
    return {};
  }
  SavesResult Copy(const SavesTarget&, const std::vector<SavesSelection>&, const SavesTarget&, const SavesChoices&,
                   const SavesProgress&) override {
    return {};
  }
  SavesResult Format(const SavesTarget&, const SavesProgress&) override { return {}; }
  SavesResult Repair(const SavesTarget&) override { return {}; }
  SavesResult MakeImage(const std::string&, std::uint64_t) override { return {}; }

  bool Started();
  void Release();

 private:
  SavesListing listing_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool released_ = false;
};

// A memory unit with three games, named and not, as the windows' pictures show it.
SavesListing ThreeGames();

}  // namespace kallowen::ui::testing
