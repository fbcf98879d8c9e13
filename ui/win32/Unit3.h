#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_view.h"
#include "ui/win32/form_window.h"

namespace kallowen::win32 {

class SavesDialogs;

// The saves window on the Windows API: kSavesForm built by FormWindow and
// driven by TSavesFormController. Its tree is a report list, each game a row
// with its saves indented below it. The engine's work runs on a thread of its
// own that posts its reports to the window's thread, so the window keeps
// answering; it cannot be closed until the work has ended. Several rows may
// be selected (Ctrl- and Shift-clicks, Ctrl+A). A ZIP or folder
// dropped onto the list is imported; the Delete key on the list deletes,
// asking first; a click on a column's header sorts by it. Each row shows
// the game's or save's picture, or a placeholder, from the list's image list.
// The drive list above it offers the removable drives and the image opened.
class TSavesForm final : public ui::TSavesFormView {
 public:
  // `options.owner` is the window the saves window stays above.
  // On `target` alone.
  TSavesForm(ui::SavesSource& source, SavesDialogs& dialogs, std::optional<ui::SavesTarget> target,
             const FormOptions& options);
  // On the removable drives `drives` offers, `chosen` (the main window's) where it is one.
  TSavesForm(ui::SavesSource& source, SavesDialogs& dialogs, ui::DriveSource& drives,
             std::optional<ui::SavesTarget> chosen, const FormOptions& options);
  ~TSavesForm() override;
  TSavesForm(const TSavesForm&) = delete;
  TSavesForm& operator=(const TSavesForm&) = delete;

  FormWindow& Window() { return window_; }
  ui::TSavesFormController& Controller() { return controller_; }

  // Reads the medium (FormShow), shows the window centred over a disabled
  // `owner` and returns once it has closed, or the program is ending.
  void ShowModal(HWND owner);

  // TSavesFormView
  void SetCaption(std::string_view control, std::string_view text) override;
  void SetTitle(std::string_view text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void FillDrives(const std::vector<std::string>& entries, int selected) override;
  int SelectedDrive() const override;
  void FillTree(const std::vector<ui::TreeItem>& items) override;
  std::vector<ui::TreePlace> SelectedItems() const override;
  void SelectItems(const std::vector<ui::TreePlace>& places) override;
  void ShowSortColumn(int column, bool descending) override;
  std::optional<std::string> AskImageFileName() override;
  std::optional<std::string> AskImportSource() override;
  std::optional<std::string> AskExportFileName(std::string_view suggested) override;
  std::optional<int> AskCopyTarget(const std::vector<std::string>& entries) override;
  // A menu popped up under "New image…".
  std::optional<int> AskImageSize(const std::vector<std::string>& entries) override;
  std::optional<std::string> AskNewImageFileName(std::string_view suggested) override;
  bool Confirm(std::string_view question) override;
  void ShowFailure(std::string_view sentence) override;
  void RunInBackground(std::function<void(const Report& report)> work, Report progress,
                       std::function<void()> finished) override;
  void Close() override;

 private:
  void Build();
  FormEvents Events();
  void OnControl(const ui::ControlDef& control);
  void OnCloseRequested();
  void OnViewMessage(UINT message, LPARAM lParam);
  void OnWorkEnded();
  void OnDrop(WPARAM drop);  // an HDROP
  HWND List() const;
  void OnNotify(const NMHDR& notice);
  void FitColumns();
  int AddPicture(const RgbaImage& picture);
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);

  SavesDialogs& dialogs_;
  ui::TSavesFormController controller_;
  FormWindow window_;
  HIMAGELIST pictures_ = nullptr;      // the list's: it destroys them
  std::vector<ui::TreePlace> places_;  // each row of the list
  bool filling_ = false;               // the list is being refilled: no change events
  bool closed_ = false;
  std::thread worker_;
  std::exception_ptr thrown_;          // by the work, shown once it has ended
  std::function<void()> finished_;
};

}  // namespace kallowen::win32
