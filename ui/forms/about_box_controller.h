#pragma once

#include <string_view>

#include "ui/forms/about_box_view.h"

namespace kallowen::ui {

// The disclaimer's behaviour. "AGREE" appears at the first tick of Timer1 and
// ends the dialog by its modal result, which the view carries out; "NO" closes
// the main window. There is nothing to cancel: Esc does nothing, and a close
// from the window manager (Alt+F4) counts as "NO".
class TAboutBoxController {
 public:
  explicit TAboutBoxController(TAboutBoxView& view) : view_(view) {}

  void Timer1Timer();   // shows "AGREE"; later ticks change nothing
  void Button1Click();  // "NO"
  void CloseRequested();

  // Runs the handler named in kAboutBox; false when the name is none of them.
  bool Invoke(std::string_view handler);

 private:
  TAboutBoxView& view_;
};

}  // namespace kallowen::ui
