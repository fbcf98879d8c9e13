/*
 * Turns the disclaimer's timer tick, "NO" button and close request into calls on the view, reached
 * directly or by handler name, and keeps no state but the view reference.
 */
#include "ui/forms/about_box_controller.h"

#include "ui/forms/about_box_description.h"

namespace kallowen::ui {

void TAboutBoxController::Timer1Timer() { view_.SetVisible(kAgreeButton, true); }

void TAboutBoxController::Button1Click() { view_.CloseMainWindow(); }

void TAboutBoxController::CloseRequested() { Button1Click(); }

bool TAboutBoxController::Invoke(std::string_view handler) {
  if (handler == "Timer1Timer") {
    Timer1Timer();
  } else if (handler == "Button1Click") {
    Button1Click();
  } else {
    return false;
  }
  return true;
}

}  // namespace kallowen::ui
