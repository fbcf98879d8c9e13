/*
 * Joins the Win32 main window to its controller. Window events arrive through the callbacks built
 * in Events() and go on to the controller, by handler name or as a drive choice. In the other
 * direction the controller holds this object as its view, whose methods set captions, fill the
 * drive list and ask for file names. Closing runs the form's close handler, then destroys the
 * window, and its destruction posts the quit message.
 */
#include "ui/win32/Unit1.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/forms/form1_description.h"
#include "ui/win32/Unit2.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Leaves room for the list's scroll bar and the text's margins.
constexpr int kDropDownMarginAt96 = 24;

}  // namespace

TForm1::TForm1(ui::DriveSource& drives, FileDialogs& dialogs, const FormOptions& options)
    : dialogs_(dialogs),
      controller_(*this, drives, SystemAccess()),  // Windows opens every drive itself: no disk service to ask
      window_(ui::kForm1, Events(), options) {}

// The callbacks capture this, so the object must stay at one address for as long as window_ can
// raise events.
FormEvents TForm1::Events() {
  FormEvents events;
  events.control = [this](const ui::ControlDef& control) { OnControl(control); };
  events.menu = [this](const ui::MenuItemDef& item) { OnMenu(item); };
  events.closeRequested = [this] { OnCloseRequested(); };
  events.showRequested = [this] { Show(); };
  events.drivesChanged = [this] { controller_.DrivesChanged(); };
  events.destroyed = [] { PostQuitMessage(0); };  // closing the main window ends the program
  return events;
}

void TForm1::Show() {
  // Showing() may end with the form closed, so the controller's state and the handle are tested
  // only after it returns.
  controller_.Showing();
  if (controller_.Closed() || window_.Handle() == nullptr) return;  // "NO": never displayed
  const bool first = !displayed_;
  if (first) {
    displayed_ = true;
    window_.CentreOnScreen();
  }
  ShowWindow(window_.Handle(), SW_SHOW);
  UpdateWindow(window_.Handle());
  // The first control in tab order that can take the focus, as a form starts.
  if (first) SetFocus(GetNextDlgTabItem(window_.Handle(), nullptr, FALSE));
}

void TForm1::OnControl(const ui::ControlDef& control) {
  if (control.kind == ui::ControlKind::DriveComboBox) {
    controller_.DriveChosen();  // the same letter again raises no change
  } else if (!control.handler.empty()) {
    controller_.Invoke(control.handler);
  }
}

void TForm1::OnMenu(const ui::MenuItemDef& item) { controller_.Invoke(item.handler); }

void TForm1::OnCloseRequested() {
  // Runs before Destroy(), while the window and its controls still exist for the handler to use.
  controller_.Invoke(ui::kForm1.closeHandler);  // FormClose: releases the working image
  window_.Destroy();
}

void TForm1::Close() { SendMessageW(window_.Handle(), WM_CLOSE, 0, 0); }

void TForm1::SetCaption(std::string_view control, std::string_view text) { window_.SetText(control, text); }

void TForm1::SetEnabled(std::string_view control, bool enabled) { window_.SetEnabled(control, enabled); }

void TForm1::FillDriveList(const DriveList& list) {
  HWND combo = window_.Control(ui::kDriveList);
  if (combo == nullptr) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // The opened list is as wide as its widest entry.
  HDC dc = GetDC(combo);
  // A fresh DC carries the system font, so the combo's own font is selected for measuring; the old
  // one goes back before the release.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
  LONG widest = 0;
  for (const Drive& drive : list.drives) {
    const std::wstring text = Widen(drive.text);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widest = std::max(widest, size.cx);
  }
  // The margin grows with the screen's resolution: 24 pixels at 96 dpi, 36 at 144.
  const int margin = MulDiv(kDropDownMarginAt96, GetDeviceCaps(dc, LOGPIXELSX), 96);
  SelectObject(dc, old);
  ReleaseDC(combo, dc);
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + margin), 0);
  // CB_SETCURSEL sends no selection-change notification, so filling the list does not reach
  // DriveChosen().
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(list.initial), 0);
}

// Gives the first character of the selected entry, or 0 when there is no combo, no selection or no
// text.
char TForm1::SelectedDriveLetter() const {
  HWND combo = window_.Control(ui::kDriveList);
  const LRESULT index = combo != nullptr ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (index == CB_ERR) return 0;
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return 0;
  // The reported length leaves out the terminating null that CB_GETLBTEXT writes, hence one more
  // element.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  return text[0] < 0x80 ? static_cast<char>(text[0]) : char{0};  // the list writes ASCII letters
}

std::optional<std::string> TForm1::AskOpenFileName() { return dialogs_.OpenFileName(window_.Handle()); }

std::optional<std::string> TForm1::AskSaveFileName() { return dialogs_.SaveFileName(window_.Handle()); }

void TForm1::ShowSavesFormModal(const Drive* drive) {
  // Without a callback set, the request does nothing.
  if (savesWindow_) savesWindow_(window_.Handle(), drive);
}

void TForm1::ShowAboutBoxModal() {
  if (AboutBox != nullptr) AboutBox->ShowModal(window_.Handle());
}

}  // namespace kallowen::win32
