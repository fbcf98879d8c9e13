// SPDX-License-Identifier: GPL-3.0-or-later
// FormWindow: the top-level window, its events and what the views change at
// run time. The controls are made in form_builder.cpp.
#include "ui/win32/form_window.h"

#include <commctrl.h>
#include <dbt.h>

#include "ui/win32/exception_box.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"KallowenForm";
// Lies below kFirstViewMessage (WM_APP + 16), so OnMessage takes it in its own case and it can't
// be mistaken for a message of the view.
constexpr UINT kShowMessage = WM_APP + 1;
// An id is its base plus the row's index. The two ranges stay apart while a form has at most 900
// rows: row 900 would get id 1000, which OnCommand takes for a menu item when the form has a menu.
constexpr int kFirstControlId = 100;
constexpr int kFirstMenuId = 1000;

// The static registers the class on the first call, and later calls only hand back the name. If
// registering fails, CreateWindowExW fails in turn and the constructor leaves hwnd_ null.
const wchar_t* FormClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window once it is created
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kFormClass;
    return RegisterClassExW(&windowClass);
  }();
  (void)atom;
  return kFormClass;
}

// Compares the class name without regard to case. A name too long for the buffer is cut off and
// simply doesn't match. The button type is a number in the low style bits, not a set of flags, so
// it is masked out and compared whole; check boxes and radio buttons give false.
bool IsPushButton(HWND hwnd) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (lstrcmpiW(name, WC_BUTTONW) != 0) return false;
  const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// IsWindowVisible looks at the parents too, so a button on a hidden tab page can't be pressed,
// though its own style says visible.
bool CanPress(HWND button) { return button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button); }

}  // namespace

// The third row gets 102. CreateControls keeps this number in the row's Entry, where FindId looks
// it up, and uses it as the timer's id for a Timer row. Of two rows with one name the first is
// found.
int ControlId(const ui::FormDef& form, std::string_view name) {
  for (std::size_t i = 0; i < form.controls.size(); ++i) {
    if (form.controls[i].name == name) return kFirstControlId + static_cast<int>(i);
  }
  return 0;
}

// The second item gets 1001; OnCommand subtracts the base again to reach the row.
int MenuCommandId(const ui::FormDef& form, std::string_view name) {
  for (std::size_t i = 0; i < form.menu.size(); ++i) {
    if (form.menu[i].name == name) return kFirstMenuId + static_cast<int>(i);
  }
  return 0;
}

// Only a reference to `form` is kept, and each Entry points at a row in it, so the description
// must outlive the window.
FormWindow::FormWindow(const ui::FormDef& form, FormEvents events, const FormOptions& options)
    : form_(form), events_(std::move(events)), options_(options) {
  DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (form.border == ui::BorderStyle::Dialog) {
    style |= WS_POPUP;
    exStyle |= WS_EX_DLGMODALFRAME;
  } else {
    style |= WS_OVERLAPPED;
  }
  if (form.border == ui::BorderStyle::Sizeable) style |= WS_THICKFRAME;
  if (form.systemMenu) style |= WS_SYSMENU;
  if (form.minimizeButton) style |= WS_MINIMIZEBOX;
  if (form.maximizeButton) style |= WS_MAXIMIZEBOX;

  hwnd_ = CreateWindowExW(exStyle, FormClass(), Widen(form.caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, options.owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Without a window neither font nor controls are made. Later calls such as PostShow,
  // CentreOnScreen or PreTranslate find hwnd_ null and do nothing.
  if (hwnd_ == nullptr) return;
  // The object goes in before the procedure that reads it, so WindowProc finds its form from the
  // first message on. Those sent during CreateWindowExW, WM_CREATE among them, went to
  // DefWindowProcW.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWindow::WindowProc));

  const DpiScale& scale = options_.scale;
  // A negative height asks for the height of the characters rather than of the line. The sign is
  // taken off for scaling and put back: -12 at 144 DPI becomes 12, then 18, then -18. The font
  // must exist before CreateControls, whose FinishControl hands it to each control.
  font_ = CreateFontW(-scale(-form.fontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                      Widen(form.fontName).c_str());
  CreateMenuBar();
  // The client area is the form's size below the menu bar.
  RECT frame{0, 0, scale(form.clientWidth), scale(form.clientHeight)};
  // Grows the rectangle outwards, so left and top turn negative and the frame's size is a
  // difference: left -8 and right 408 make 416. The menu bar has to be set by now, since its
  // height is counted only if GetMenu finds it.
  AdjustWindowRectEx(&frame, style, GetMenu(hwnd_) != nullptr, exStyle);
  CreateControls();
  // Sized once the controls are there: a sizeable form places them at each size.
  least_ = {frame.right - frame.left, frame.bottom - frame.top};
  SetWindowPos(hwnd_, nullptr, 0, 0, least_.x, least_.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each place is worked out from the description and the total growth, not from where the control
// is now, so rounding doesn't add up over many sizes. With a form 400 wide and a client area of
// 460, grownWidth is 60 at 96 DPI.
void FormWindow::PlaceControls(int clientWidth, int clientHeight) {
  const DpiScale& scale = options_.scale;
  const int grownWidth = clientWidth - scale(form_.clientWidth);
  const int grownHeight = clientHeight - scale(form_.clientHeight);
  if (grownWidth < 0 || grownHeight < 0) return;  // still being made
  // Collects the moves and carries them out together. DeferWindowPos may return another handle,
  // which the next call must use, or null on failure; then the batch is lost, the remaining rows
  // are skipped and EndDeferWindowPos must not be called.
  HDWP moves = BeginDeferWindowPos(static_cast<int>(controls_.size()));
  for (const Entry& entry : controls_) {
    const ui::ControlDef& def = *entry.def;
    // Timers have no window, and a control inside a panel or tab control is left alone: its bounds
    // are not counted from the form's client area.
    if (entry.hwnd == nullptr || !def.parent.empty() || !ui::IsVisual(def.kind)) continue;
    const RECT first = scale.Rect(def.bounds);
    const ui::Bounds placed = ui::AnchoredBounds({first.left, first.top, first.right - first.left, first.bottom - first.top},
                                                 def.anchors, grownWidth, grownHeight);
    RECT now{};
    GetWindowRect(entry.hwnd, &now);
    // The height the control has (a drop-down list's includes its opened list) unless it stretches.
    const bool stretches = (def.anchors & ui::kAnchorTop) != 0 && (def.anchors & ui::kAnchorBottom) != 0;
    const int height = stretches ? placed.height : now.bottom - now.top;
    if (moves != nullptr) {
      moves = DeferWindowPos(moves, entry.hwnd, nullptr, placed.x, placed.y, placed.width, height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (moves != nullptr) EndDeferWindowPos(moves);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// The window goes first because its controls still use the font: WM_SETFONT doesn't pass
// ownership. The `destroyed` event runs inside this call, while the members still exist.
FormWindow::~FormWindow() {
  Destroy();
  if (font_ != nullptr) DeleteObject(font_);
}

// DestroyWindow sends WM_NCDESTROY before it returns, and that clears hwnd_, so a second call does
// nothing.
void FormWindow::Destroy() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

// GA_ROOT climbs parents but not owners: a control leads to its form, a message box over the form
// does not. The window procedure is compared first because another window's user data could hold
// anything.
FormWindow* FormWindow::Of(HWND window) {
  HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
  if (root == nullptr || GetWindowLongPtrW(root, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&WindowProc)) {
    return nullptr;
  }
  return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT FormWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Kept in a local because WM_NCDESTROY, or an event that destroys the window, clears hwnd_ while
  // DefWindowProcW at the end still needs the handle.
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == static_cast<UINT>(TCN_SELCHANGE)) OnTabChanged(header->hwndFrom);
      if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        OnListChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
      }
      if (events_.notified) Run([&] { events_.notified(*header); });
      // An event can't answer a notice through the return value; the control gets 0, its default
      // handling.
      return 0;
    }
    // wParam is the id given to SetTimer, which is the row's control id, so a tick takes the same
    // way as a command.
    case WM_TIMER:
      OnCommand(static_cast<int>(wParam), 0);
      return 0;
    // Gives labels and buttons the form's own background. Disabled and read-only text boxes ask
    // through WM_CTLCOLORSTATIC as well. The system owns the brush, so nobody deletes it.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    // DefWindowProcW would destroy the window, so it isn't called: with an event set, the window
    // stays until that event has it destroyed.
    case WM_CLOSE:
      if (events_.closeRequested) {
        Run(events_.closeRequested);
      } else {
        Destroy();
      }
      return 0;
    case kShowMessage:
      if (events_.showRequested) Run(events_.showRequested);
      return 0;
    case WM_DEVICECHANGE:
      // Windows tells every top-level window of a volume that came or went.
      if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && events_.drivesChanged) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_VOLUME) Run(events_.drivesChanged);
      }
      // TRUE also grants a request to remove a device.
      return TRUE;
    // While the constructor is still at work least_.x is 0, and the system's own limits hold.
    case WM_GETMINMAXINFO:
      // A sizeable form is never smaller than its first size.
      if (form_.border == ui::BorderStyle::Sizeable && least_.x > 0) {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = least_;
        return 0;
      }
      break;
    case WM_SIZE:
      // A minimised window reports an empty client area: nothing to place, and no new size to tell
      // the view about.
      if (form_.border == ui::BorderStyle::Sizeable && wParam != SIZE_MINIMIZED) {
        PlaceControls(LOWORD(lParam), HIWORD(lParam));
        if (events_.resized) Run(events_.resized);
      }
      break;
    // The last message a window gets; its children are gone already. The handles are cleared
    // before `destroyed` runs, so Control() and Handle() give null there.
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      for (Entry& entry : controls_) entry.hwnd = nullptr;
      if (events_.destroyed) Run(events_.destroyed);
      break;
    default:
      // 0xBFFF ends the WM_APP range; registered messages start at 0xC000 and go to
      // DefWindowProcW, as do view messages when no event is set.
      if (message >= kFirstViewMessage && message <= 0xBFFF && events_.viewMessage) {
        Run([&] { events_.viewMessage(message, wParam, lParam); });
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Menu ids are tried first: with four items, 1002 is form_.menu[2], while 1004 goes on to FindId.
// Notices other than the click, the new selection and the tick end here without an event.
void FormWindow::OnCommand(int id, int code) {
  if (id >= kFirstMenuId && id - kFirstMenuId < static_cast<int>(form_.menu.size())) {
    const ui::MenuItemDef& item = form_.menu[static_cast<std::size_t>(id - kFirstMenuId)];
    if (events_.menu) Run([&] { events_.menu(item); });
    return;
  }
  const Entry* entry = FindId(id);
  if (entry == nullptr) return;  // IDOK, IDCANCEL from the dialog manager: nothing of ours
  const ui::ControlKind kind = entry->def->kind;
  const bool event = (kind == ui::ControlKind::Button && code == BN_CLICKED) ||
                     (kind == ui::ControlKind::DriveComboBox && code == CBN_SELCHANGE) ||
                     kind == ui::ControlKind::Timer;
  if (event && events_.control) Run([&] { events_.control(*entry->def); });
}

// The exclusive or leaves the bits that differ, so a row that only gains or loses the focus is
// dropped. Each row reports for itself: moving the selection from one row to another can run the
// event twice.
void FormWindow::OnListChanged(const NMLISTVIEW& change) {
  // Only a change of which row is selected is the tree view's change.
  if ((change.uChanged & LVIF_STATE) == 0 || ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) == 0) return;
  const Entry* entry = FindId(static_cast<int>(change.hdr.idFrom));
  if (entry != nullptr && entry->def->kind == ui::ControlKind::TreeView && events_.control) {
    Run([&] { events_.control(*entry->def); });
  }
}

// Counts the pages in row order, the order in which CreateControl added their tabs, so the count
// equals the tab's index. With no tab selected the index is -1 and all pages are hidden.
// CreateControls calls this itself, since TCM_SETCURSEL sends no TCN_SELCHANGE.
void FormWindow::OnTabChanged(HWND tab) {
  const LRESULT selected = SendMessageW(tab, TCM_GETCURSEL, 0, 0);
  int index = 0;
  for (const Entry& entry : controls_) {
    if (entry.def->kind != ui::ControlKind::TabSheet || Control(entry.def->parent) != tab) continue;
    ShowWindow(entry.hwnd, index == selected ? SW_SHOW : SW_HIDE);
    ++index;
  }
}

// An exception must not unwind through the system code that called WindowProc. hwnd_ is read after
// the event, so if that destroyed the window the box has no owner.
void FormWindow::Run(const std::function<void()>& event) {
  try {
    event();
  } catch (...) {
    ShowExceptionBox(hwnd_);
  }
}

// Null for an unknown name, for a row without a window such as a timer, and for every row once the
// form is destroyed.
HWND FormWindow::Control(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry != nullptr ? entry->hwnd : nullptr;
}

// The pointer stays good while rows are added, because CreateControls reserves room for all of
// them. During that time only earlier rows are found, which is why parents must come first.
const FormWindow::Entry* FormWindow::Find(std::string_view name) const {
  for (const Entry& entry : controls_) {
    if (entry.def->name == name) return &entry;
  }
  return nullptr;
}

const FormWindow::Entry* FormWindow::FindId(int id) const {
  for (const Entry& entry : controls_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The first row marked as default counts, even when hidden; no second one is tried.
const FormWindow::Entry* FormWindow::DefaultButton() const {
  for (const Entry& entry : controls_) {
    if (entry.def->kind == ui::ControlKind::Button && entry.def->isDefault) return &entry;
  }
  return nullptr;
}

void FormWindow::SetText(std::string_view control, std::string_view utf8) {
  const Entry* entry = Find(control);
  if (entry == nullptr || entry->hwnd == nullptr) return;
  const std::wstring text = Widen(utf8);
  SetWindowTextW(entry->hwnd, text.c_str());
  if (entry->def->kind != ui::ControlKind::Label || !entry->def->autoSize) return;
  // An auto-sizing label is as wide as its text and one line high.
  HDC dc = GetDC(entry->hwnd);
  // A fresh device context holds the system's font, so the form's is selected for measuring and
  // the old one put back before release.
  HGDIOBJ old = SelectObject(dc, font_);
  RECT extent{0, 0, 0, 0};
  // DT_CALCRECT only measures. DT_NOPREFIX matches the label's SS_NOPREFIX style: an "&" is shown
  // and must count in the width. An empty text has no width, yet keeps one line's height from the
  // metrics.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(entry->hwnd, dc);
  SetWindowPos(entry->hwnd, nullptr, 0, 0, extent.right - extent.left, metrics.tmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A label that shrank uncovers part of its parent, which has to be erased and drawn again.
  InvalidateRect(GetParent(entry->hwnd), nullptr, TRUE);
}

void FormWindow::SetEnabled(std::string_view control, bool enabled) {
  if (HWND hwnd = Control(control)) EnableWindow(hwnd, enabled);
}

void FormWindow::SetVisible(std::string_view control, bool visible) {
  if (HWND hwnd = Control(control)) ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
}

// The work area leaves out the taskbar. With an area 1920 wide and a frame of 800, the left edge
// lies (1920 - 800) / 2 = 560 pixels in.
void FormWindow::CentreOnScreen() {
  if (hwnd_ == nullptr) return;
  RECT frame;
  GetWindowRect(hwnd_, &frame);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only posts: the event runs later, from OnMessage, and showing the window is left to it.
void FormWindow::PostShow() {
  if (hwnd_ != nullptr) PostMessageW(hwnd_, kShowMessage, 0, 0);
}

// Esc and Enter are taken without a look at the window they were meant for, so the caller must
// choose the right form, as Of() does. After true the message must not be dispatched.
bool FormWindow::PreTranslate(MSG& message) {
  if (hwnd_ == nullptr) return false;
  // Esc does what the form says, or nothing: the dialog manager would turn it
  // into IDCANCEL, and a multi-line text box even into a close of its form,
  // which in the disclaimer means "NO".
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
    if (events_.escapePressed) Run(events_.escapePressed);
    return true;
  }
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    HWND focus = GetFocus();
    // A focused push button goes before the default one. Even when it can't be pressed the key is
    // used up, so Enter never slips through to another button.
    if (focus != nullptr && IsChild(hwnd_, focus) && IsPushButton(focus)) {
      if (CanPress(focus)) SendMessageW(focus, BM_CLICK, 0, 0);
      return true;
    }
    // Asks the focused control the way the dialog manager does, with the key and the message
    // itself. A Memo wants the key; false then lets normal dispatch turn it into a new line.
    if (focus != nullptr && (SendMessageW(focus, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&message)) &
                             (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
      return false;  // a text box that takes Enter as a new line
    }
    // The default button, only while it can be seen: a hidden one cannot be pressed.
    const Entry* button = DefaultButton();
    if (button != nullptr && CanPress(button->hwnd)) SendMessageW(button->hwnd, BM_CLICK, 0, 0);
    return true;
  }
  // Tab and the arrow keys are handled here. IsDialogMessageW dispatches what it takes, so a
  // second dispatch would deliver the message twice.
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

}  // namespace kallowen::win32
