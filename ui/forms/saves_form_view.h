#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/saves/xpr_image.h"

namespace kallowen::ui {

// One line of the tree: its text per column, its picture (empty: the view
// shows a placeholder), and the lines under it.
struct TreeItem {
  std::vector<std::string> cells;
  std::vector<TreeItem> children;
  RgbaImage picture;
};

// Where a line is: the top-level item's index and, for a line
// under it, that line's index among its children (-1: the top-level line).
struct TreePlace {
  int item = -1;
  int child = -1;
  bool operator==(const TreePlace&) const = default;
};

// What TSavesForm's controller asks of a toolkit's saves window. Controls are
// named as in kSavesForm. The view hands its events to the controller:
// TSavesFormController::Invoke with the handler a row names (TreeView1Change
// for every change of the selection, ComboBox1Change for every choice in the
// drive list, also of the entry it shows), DeleteKey for the Delete key on the
// list, Dropped for files dropped onto the list, TreeView1ColumnClick for a
// click on a column's header, FormShow (through Invoke)
// before the window is first displayed, CanClose before it closes.
class TSavesFormView {
 public:
  virtual ~TSavesFormView() = default;

  virtual void SetCaption(std::string_view control, std::string_view text) = 0;
  // The window's own title.
  virtual void SetTitle(std::string_view text) = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;

  // ComboBox1: replaces the drive list's entries and selects `selected` (-1:
  // none). Raises no event.
  virtual void FillDrives(const std::vector<std::string>& entries, int selected) = 0;
  // The entry the drive list shows; -1: none.
  virtual int SelectedDrive() const = 0;

  // Replaces the tree's lines, all expanded, none selected. Raises no event.
  virtual void FillTree(const std::vector<TreeItem>& items) = 0;
  // Every selected line, in the list's order; several may be selected at once.
  virtual std::vector<TreePlace> SelectedItems() const = 0;
  // Selects exactly these lines, the first made current and scrolled into
  // view; none clears the selection. Raises no event.
  virtual void SelectItems(const std::vector<TreePlace>& places) = 0;
  // Marks the column the lines are sorted by on its header; -1: none.
  virtual void ShowSortColumn(int column, bool descending) = 0;

  // OpenDialog1: an image file; OpenDialog2: what to import, one picker that
  // takes a ZIP, a TitleMeta.xbx or SaveMeta.xbx for its folder, or a folder
  // (ImportPickOf), nothing asked before it;
  // SaveDialog1: the ZIP to export to, `suggested` its first file name. A path
  // (UTF-8), or nothing when cancelled.
  virtual std::optional<std::string> AskImageFileName() = 0;
  virtual std::optional<std::string> AskImportSource() = 0;
  virtual std::optional<std::string> AskExportFileName(std::string_view suggested) = 0;

  // Where "Copy to…" copies: `entries` are the drives as the main window's
  // list shows them, then kCopyToImageEntry; the index chosen, nothing when
  // cancelled.
  virtual std::optional<int> AskCopyTarget(const std::vector<std::string>& entries) = 0;

  // "New image…": the size, from `entries` popped up under the button (the
  // first, 8 MiB, the default), then the new file (SaveDialog2), `suggested`
  // its first name. The index or path chosen, nothing when cancelled.
  virtual std::optional<int> AskImageSize(const std::vector<std::string>& entries) = 0;
  virtual std::optional<std::string> AskNewImageFileName(std::string_view suggested) = 0;

  // A question the user answers Yes (true) or No; No is the default answer.
  virtual bool Confirm(std::string_view question) = 0;
  // A failure, in a message the user acknowledges.
  virtual void ShowFailure(std::string_view sentence) = 0;

  // Runs `work` away from the window's thread and returns at once; the window
  // stays responsive. `work` reports progress through the function it is
  // given; the view passes each report to `progress` on the window's thread,
  // and calls `finished` there once `work` has returned.
  using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;
  virtual void RunInBackground(std::function<void(const Report& report)> work, Report progress,
                               std::function<void()> finished) = 0;

  virtual void Close() = 0;
};

}  // namespace kallowen::ui
