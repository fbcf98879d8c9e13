#pragma once

#include <functional>

#include "ui/forms/form1_controller.h"
#include "ui/forms/form1_view.h"
#include "ui/win32/form_window.h"

namespace kallowen::ui {
class DriveSource;
}

namespace kallowen::win32 {

class FileDialogs;
class TAboutBox;

// The main window on the Windows API: kForm1 built by FormWindow, every event
// handed to the shared controller, which calls back through TForm1View.
class TForm1 final : public ui::TForm1View {
 public:
  TForm1(ui::DriveSource& drives, FileDialogs& dialogs, const FormOptions& options = {});

  // The disclaimer that FormShow and Info1Click open; none, and they open nothing.
  void SetAboutBox(TAboutBox* aboutBox) { AboutBox = aboutBox; }

  // What "Saves" runs: the saves window, modal to `owner`, for `drive` (none:
  // no drive chosen). None, and "Saves" opens nothing.
  using SavesWindow = std::function<void(HWND owner, const Drive* drive)>;
  void SetSavesWindow(SavesWindow savesWindow) { savesWindow_ = std::move(savesWindow); }

  FormWindow& Window() { return window_; }
  ui::TForm1Controller& Controller() { return controller_; }

  // The event loop shows the main window: the first time the drive list is
  // filled and probed, the disclaimer runs, and only then, unless the program
  // is ending, is the window centred and displayed.
  void Show();

  // TForm1View
  void SetCaption(std::string_view control, std::string_view text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void FillDriveList(const DriveList& list) override;
  char SelectedDriveLetter() const override;
  std::optional<std::string> AskOpenFileName() override;
  std::optional<std::string> AskSaveFileName() override;
  void ShowAboutBoxModal() override;
  void ShowSavesFormModal(const Drive* drive) override;
  void Close() override;

 private:
  FormEvents Events();
  void OnControl(const ui::ControlDef& control);
  void OnMenu(const ui::MenuItemDef& item);
  void OnCloseRequested();

  FileDialogs& dialogs_;
  TAboutBox* AboutBox = nullptr;
  SavesWindow savesWindow_;
  ui::TForm1Controller controller_;
  FormWindow window_;
  bool displayed_ = false;
};

}  // namespace kallowen::win32
