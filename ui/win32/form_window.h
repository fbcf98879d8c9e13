#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string_view>
#include <vector>

#include "ui/forms/form_description.h"
#include "ui/win32/dpi_scale.h"

namespace kallowen::win32 {

// The control id a row of `form` gets (100 and up, clear of IDOK and IDCANCEL,
// which the dialog manager sends for Enter and Esc); 0 when there is no such row.
int ControlId(const ui::FormDef& form, std::string_view name);
// The command id of a menu item (1000 and up); 0 when there is no such item.
int MenuCommandId(const ui::FormDef& form, std::string_view name);

// Messages a form's view posts to its own window (WM_APP + 16 and up); the
// window hands them to FormEvents::viewMessage.
inline constexpr UINT kFirstViewMessage = WM_APP + 16;

// Where a form's events go. Each runs inside the window's message handling;
// an exception from one is shown in the error message box and the program goes on.
struct FormEvents {
  // A click, a change (a tree view's selection included), a tick.
  std::function<void(const ui::ControlDef& control)> control;
  std::function<void(const ui::MenuItemDef& item)> menu;
  std::function<void()> closeRequested;  // close box, Alt+F4; none: the window is destroyed
  std::function<void()> escapePressed;   // none: Esc does nothing
  std::function<void()> showRequested;   // PostShow() reached the message loop
  std::function<void()> destroyed;
  std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> viewMessage;
  std::function<void(const NMHDR& notice)> notified;  // every WM_NOTIFY, after the window's own handling
  std::function<void()> resized;  // a sizeable form's new size, its controls placed
  std::function<void()> drivesChanged;  // WM_DEVICECHANGE: a volume arrived or was removed
};

struct FormOptions {
  HWND owner = nullptr;
  int timerIntervalMs = 0;  // every timer's interval; 0: the one the description gives
  DpiScale scale = DpiScale::OfSystem();
};

// One top-level window built from a form description: every visual row becomes
// a control at its place, scaled from 96 DPI, in the form's font, created in tab
// order. The window starts hidden; its timers start counting at creation.
class FormWindow {
 public:
  FormWindow(const ui::FormDef& form, FormEvents events, const FormOptions& options);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND Handle() const { return hwnd_; }  // null once the window is destroyed
  HWND Control(std::string_view name) const;
  const ui::FormDef& Definition() const { return form_; }
  const DpiScale& Scale() const { return options_.scale; }

  // A control's text; a label that sizes itself takes the text's size.
  void SetText(std::string_view control, std::string_view utf8);
  void SetEnabled(std::string_view control, bool enabled);
  void SetVisible(std::string_view control, bool visible);

  void CentreOnScreen();
  void PostShow();  // showRequested, from the message loop
  void Destroy();

  // Keyboard handling before dispatch: Enter presses the focused button, or
  // the visible default button; Tab moves between the controls. True when
  // the message was used up.
  bool PreTranslate(MSG& message);
  // The form that `window` belongs to, if it is one of these.
  static FormWindow* Of(HWND window);

 private:
  struct Entry {
    const ui::ControlDef* def;
    HWND hwnd;
    int id;
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  void OnTabChanged(HWND tab);
  void OnListChanged(const NMLISTVIEW& change);
  void Run(const std::function<void()>& event);

  void CreateMenuBar();
  void CreateControls();
  HWND CreateControl(const ui::ControlDef& def, HWND parent, int id);
  void FinishControl(const Entry& entry);
  // A sizeable form's controls where their anchors put them in a client area of this size.
  void PlaceControls(int clientWidth, int clientHeight);
  void OrderTabStops();
  HWND ParentOf(const ui::ControlDef& def) const;
  const Entry* Find(std::string_view name) const;
  const Entry* FindId(int id) const;
  const Entry* DefaultButton() const;

  const ui::FormDef& form_;
  FormEvents events_;
  FormOptions options_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<Entry> controls_;
  POINT least_{0, 0};  // the frame of the form's first size
};

}  // namespace kallowen::win32
