#pragma once

#include "ui/forms/about_box_controller.h"
#include "ui/forms/about_box_view.h"
#include "ui/win32/form_window.h"

namespace kallowen::win32 {

class TForm1;

// The disclaimer on the Windows API: kAboutBox built by FormWindow. Created
// hidden at start-up, when its timer starts counting; "AGREE" appears at the
// first tick. There is nothing to cancel: Esc does nothing, Enter presses only
// a visible "AGREE", and Alt+F4 counts as "NO".
class TAboutBox final : public ui::TAboutBoxView {
 public:
  // `mainWindow` is the window "NO" closes; it owns the dialog.
  TAboutBox(TForm1& mainWindow, const FormOptions& options);

  FormWindow& Window() { return window_; }

  // Shows the dialog centred over a disabled `owner` and returns when it has
  // closed: by "AGREE", or because the program is ending.
  void ShowModal(HWND owner);

  // TAboutBoxView
  void SetVisible(std::string_view control, bool visible) override;
  void CloseMainWindow() override;

 private:
  FormEvents Events();
  void OnControl(const ui::ControlDef& control);

  TForm1& mainWindow_;
  ui::TAboutBoxController controller_;
  FormWindow window_;
  bool agreed_ = false;
};

}  // namespace kallowen::win32
