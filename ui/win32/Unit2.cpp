/*
 * Runs the disclaimer as a modal dialog on a message loop of its own. ShowModal blocks its caller
 * until OnControl records the agreement in agreed_ or the window is destroyed, while other buttons
 * and the close request go to the controller. The dialog is hidden afterwards, not destroyed, so
 * it can be shown again.
 */
#include "ui/win32/Unit2.h"

#include "ui/forms/about_box_description.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/message_loop.h"

namespace kallowen::win32 {

TAboutBox::TAboutBox(TForm1& mainWindow, const FormOptions& options)
    : mainWindow_(mainWindow),
      controller_(*this),
      window_(ui::kAboutBox, Events(), options) {}

FormEvents TAboutBox::Events() {
  FormEvents events;
  events.control = [this](const ui::ControlDef& control) { OnControl(control); };
  events.closeRequested = [this] { controller_.CloseRequested(); };  // Alt+F4 means "NO"
  return events;
}

void TAboutBox::OnControl(const ui::ControlDef& control) {
  if (control.modalResultOk) {
    agreed_ = true;
    return;
  }
  if (!control.handler.empty()) controller_.Invoke(control.handler);
}

void TAboutBox::ShowModal(HWND owner) {
  HWND dialog = window_.Handle();
  if (dialog == nullptr) return;
  // Left true from an earlier run, it would end the loop at once.
  agreed_ = false;
  if (owner != nullptr) EnableWindow(owner, FALSE);
  window_.CentreOnScreen();
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetFocus(GetNextDlgTabItem(dialog, nullptr, FALSE));  // the first control Tab reaches

  RunMessageLoop([this] { return agreed_ || window_.Handle() == nullptr; });

  // The owner first, or Windows activates some other program's window.
  if (owner != nullptr && IsWindow(owner)) EnableWindow(owner, TRUE);
  // The handle is read again because the loop also ends when the window has been destroyed.
  if (window_.Handle() != nullptr) ShowWindow(window_.Handle(), SW_HIDE);
}

void TAboutBox::SetVisible(std::string_view control, bool visible) { window_.SetVisible(control, visible); }

void TAboutBox::CloseMainWindow() { mainWindow_.Close(); }

}  // namespace kallowen::win32
