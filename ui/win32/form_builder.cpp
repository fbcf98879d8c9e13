// SPDX-License-Identifier: GPL-3.0-or-later
// FormWindow: the menu bar and the controls, made from the form's rows.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "ui/win32/container_window.h"
#include "ui/win32/form_window.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

using ui::ControlKind;

// The drive list's opened part: this many entries before it scrolls.
constexpr int kDropDownRows = 12;

std::wstring MemoText(const ui::ControlDef& def) {
  std::wstring text;
  for (std::size_t i = 0; i < def.lines.size(); ++i) {
    if (i != 0) text += L"\r\n";
    text += Widen(def.lines[i]);
  }
  return text;
}

struct Made {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle = 0;
};

Made WindowKind(const ui::ControlDef& def) {
  const DWORD tabStop = def.tabOrder >= 0 ? WS_TABSTOP : 0u;
  switch (def.kind) {
    case ControlKind::Label:
      return {WC_STATICW, SS_LEFT | SS_NOPREFIX};
    case ControlKind::Button:
      return {WC_BUTTONW, tabStop | (def.isDefault ? DWORD{BS_DEFPUSHBUTTON} : DWORD{BS_PUSHBUTTON})};
    case ControlKind::StatusBar:
      return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER};
    case ControlKind::PageControl:
      // Its pages lie over it as its siblings: it must not paint over them.
      return {WC_TABCONTROLW, tabStop | WS_CLIPSIBLINGS};
    case ControlKind::DriveComboBox:
      return {WC_COMBOBOXW, tabStop | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS};
    case ControlKind::Memo:
      // Long lines wrap (no ES_AUTOHSCROLL), Enter starts a new line, no scroll bars.
      return {WC_EDITW, tabStop | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_LEFT, WS_EX_CLIENTEDGE};
    case ControlKind::TreeView:
      // A report list: a tree-view control has no columns. The view puts
      // sub-items as indented rows under their item (see FinishListView).
      return {WC_LISTVIEWW,
              tabStop | LVS_REPORT | LVS_SHOWSELALWAYS,  // several rows may be selected
              WS_EX_CLIENTEDGE};
    default:
      return {nullptr, 0};
  }
}

// A report list with the row's columns. Its small image list is one pixel
// wide and holds no image: an item's indent counts in image widths, so a
// sub-item indented by N is N pixels in, and no icon space is taken.
void FinishListView(HWND list, const ui::ControlDef& def, const DpiScale& scale) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL,
               reinterpret_cast<LPARAM>(ImageList_Create(1, 1, ILC_COLOR, 0, 1)));
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    std::wstring caption = Widen(def.columns[i].caption);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = caption.data();
    column.cx = scale(def.columns[i].width);
    column.iSubItem = static_cast<int>(i);
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
}

}  // namespace

void FormWindow::CreateMenuBar() {
  if (form_.menu.empty()) return;
  HMENU bar = CreateMenu();
  for (const ui::MenuItemDef& item : form_.menu) {
    AppendMenuW(bar, MF_STRING, static_cast<UINT_PTR>(MenuCommandId(form_, item.name)), Widen(item.caption).c_str());
  }
  SetMenu(hwnd_, bar);
}

void FormWindow::CreateControls() {
  // Parents come before their controls in the rows.
  controls_.reserve(form_.controls.size());
  for (const ui::ControlDef& def : form_.controls) {
    const int id = ControlId(form_, def.name);
    Entry entry{&def, nullptr, id};
    if (def.kind == ControlKind::Timer) {
      const int interval = options_.timerIntervalMs > 0 ? options_.timerIntervalMs : def.intervalMs;
      SetTimer(hwnd_, static_cast<UINT_PTR>(id), static_cast<UINT>(interval), nullptr);
    } else if (ui::IsVisual(def.kind)) {
      entry.hwnd = CreateControl(def, ParentOf(def), id);
    }
    controls_.push_back(entry);
    if (entry.hwnd != nullptr) FinishControl(controls_.back());
  }
  OrderTabStops();
  // Show the page the form starts on.
  for (const Entry& entry : controls_) {
    if (entry.def->kind != ControlKind::PageControl || entry.def->activePage.empty()) continue;
    int index = 0;
    for (const Entry& page : controls_) {
      if (page.def->kind != ControlKind::TabSheet || page.def->parent != entry.def->name) continue;
      if (page.def->name == entry.def->activePage) SendMessageW(entry.hwnd, TCM_SETCURSEL, index, 0);
      ++index;
    }
    OnTabChanged(entry.hwnd);
  }
}

void FormWindow::OrderTabStops() {
  // Tab visits the children of a window in their z-order: put each parent's
  // tab stops on top, in their tab order.
  std::vector<const Entry*> stops;
  for (const Entry& entry : controls_) {
    if (entry.hwnd != nullptr && entry.def->tabOrder >= 0) stops.push_back(&entry);
  }
  // A page sits among its tab control's siblings right above the tab control:
  // a sibling below would be painted over whenever the tabs repaint.
  const auto order = [this](const Entry* entry) {
    const ui::ControlDef* def = entry->def;
    if (def->kind != ControlKind::TabSheet) return std::pair(def->tabOrder, 0);
    const Entry* tabs = Find(def->parent);
    return std::pair(tabs != nullptr ? tabs->def->tabOrder : 0, -1);
  };
  std::stable_sort(stops.begin(), stops.end(), [&](const Entry* a, const Entry* b) { return order(a) < order(b); });
  std::vector<std::pair<HWND, HWND>> lastOfParent;  // parent, its last ordered stop
  for (const Entry* stop : stops) {
    HWND parent = GetParent(stop->hwnd);
    auto last = std::find_if(lastOfParent.begin(), lastOfParent.end(), [&](const auto& p) { return p.first == parent; });
    HWND after = last == lastOfParent.end() ? HWND_TOP : last->second;
    SetWindowPos(stop->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (last == lastOfParent.end()) {
      lastOfParent.emplace_back(parent, stop->hwnd);
    } else {
      last->second = stop->hwnd;
    }
  }
}

HWND FormWindow::ParentOf(const ui::ControlDef& def) const {
  if (def.parent.empty()) return hwnd_;
  const Entry* parent = Find(def.parent);
  return parent != nullptr && parent->hwnd != nullptr ? parent->hwnd : hwnd_;
}

HWND FormWindow::CreateControl(const ui::ControlDef& def, HWND parent, int id) {
  const DpiScale& scale = options_.scale;
  RECT bounds = scale.Rect(def.bounds);
  if (def.kind == ControlKind::TabSheet) {
    // A page fills its tab control's display area, below the tabs, as a
    // sibling lying over the tab control.
    HWND tabs = parent;
    parent = GetParent(tabs);
    // Its tab first: the display area lies below the row of tabs.
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    std::wstring caption = Widen(def.caption);
    tab.pszText = caption.data();
    const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&tab));
    GetWindowRect(tabs, &bounds);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&bounds), 2);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&bounds));
    HWND page = CreateContainer(parent, bounds, false, false);
    SetWindowLongPtrW(page, GWLP_ID, id);
    return page;
  }
  if (def.kind == ControlKind::Panel) {
    HWND panel = CreateContainer(parent, bounds, def.visible, true);
    SetWindowLongPtrW(panel, GWLP_ID, id);
    return panel;
  }
  const Made made = WindowKind(def);
  if (made.windowClass == nullptr) return nullptr;
  int height = bounds.bottom - bounds.top;
  if (def.kind == ControlKind::DriveComboBox) height += scale(13) * kDropDownRows;  // the opened list
  const std::wstring text = def.kind == ControlKind::Memo ? MemoText(def) : Widen(def.caption);
  const DWORD style = WS_CHILD | made.style | (def.visible ? WS_VISIBLE : 0u) | (def.enabled ? 0u : WS_DISABLED);
  return CreateWindowExW(made.exStyle, made.windowClass, text.c_str(), style, bounds.left, bounds.top,
                         bounds.right - bounds.left, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void FormWindow::FinishControl(const Entry& entry) {
  const ui::ControlDef& def = *entry.def;
  SendMessageW(entry.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (def.kind == ControlKind::StatusBar) {
    const int right[] = {options_.scale(def.panelWidth)};
    SendMessageW(entry.hwnd, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(right));
  } else if (def.kind == ControlKind::TreeView) {
    FinishListView(entry.hwnd, def, options_.scale);
  } else if (def.kind == ControlKind::DriveComboBox) {
    // The closed list is as high as its row says: the selection field is
    // the height less the frame around it. How a field height turns into a
    // window height differs between systems, so measure and correct.
    // (Wine, for one, answers a field 2 pixels higher than it was given.)
    const int wanted = options_.scale(def.bounds.height);
    LRESULT field = SendMessageW(entry.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
      RECT closed;
      GetWindowRect(entry.hwnd, &closed);
      const int off = wanted - (closed.bottom - closed.top);
      if (off == 0) break;
      field += off;
      SendMessageW(entry.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
  }
}

}  // namespace kallowen::win32
