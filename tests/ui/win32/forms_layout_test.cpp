// SPDX-License-Identifier: GPL-3.0-or-later
// The built windows against their description, row by row: every control in
// its parent, at its place and size (scaled from 96 DPI), with its text, its
// initial visibility and enabled state, and the tab stops in tab order.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/win32/window_driver.h"
#include "ui/forms/about_box_description.h"
#include "ui/forms/form1_description.h"
#include "ui/forms/saves_form_description.h"
#include "ui/win32/dpi_scale.h"
#include "ui/win32/form_window.h"
#include "ui/win32/wide_text.h"

namespace kallowen::testing {
namespace {

// What a built control is, read on the program's thread before the event loop
// runs (the test's thread checks it; GoogleTest asserts on one thread only).
struct BuiltControl {
  // Stays false when the form has no window for the row; ExpectMatches demands that of the kinds
  // that are not visual, and true of the others.
  bool found = false;
  std::wstring windowClass;
  int parentId = 0;  // 0: the form itself
  RECT bounds{};     // in the parent's client area
  std::string text;
  bool visible = false;  // its own visibility, whether or not the form is shown
  bool enabled = false;
  std::vector<std::string> tabs;  // a tab control's tab texts
  int selectedTab = -1;
  int tabRowBottom = 0;  // below a tab control's row of tabs, in its own client area
  // The right edge of the first part only, in pixels; 0 for a control that is not a status bar.
  int statusPartRight = 0;
  std::vector<std::pair<std::string, int>> columns;  // a list's headings and widths
};

// A snapshot by value, holding no window handles, so the checks can run on the test's thread while
// the program's thread goes on with its windows.
struct BuiltForm {
  SIZE client{};
  std::string caption;
  LONG_PTR style = 0;
  LOGFONTW font{};
  std::vector<std::string> menu;
  std::map<std::string, BuiltControl, std::less<>> controls;
  std::map<int, std::vector<int>> tabStopsByParent;  // parent id: the tab stops' ids in z-order
};

// Texts longer than 511 characters come back cut, so a longer memo would not compare equal to its
// description.
std::string Text(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return win32::Narrow(text);
}

// A container counts although it has no WS_TABSTOP of its own: WS_EX_CONTROLPARENT makes Tab
// descend into it, so its place among its siblings matters as much as a button's.
bool IsTabStop(HWND window) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0 ||
         (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0;
}

// Runs on the program's thread.
BuiltForm Read(HWND form, const ui::FormDef& definition) {
  BuiltForm built;
  RECT client;
  GetClientRect(form, &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
  built.client = {client.right, client.bottom};
  built.caption = Text(form);
  built.style = GetWindowLongPtrW(form, GWL_STYLE);
  // The font is taken from the first row's control, which stands for the whole form. The table
  // therefore needs at least one row, and that row must be a window, or the font stays zeroed.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(ControlOf(form, definition, definition.controls[0].name),
                                                  WM_GETFONT, 0, 0)),
             sizeof built.font, &built.font);
  if (HMENU menu = GetMenu(form)) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t item[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), item, 64, MF_BYPOSITION);
      built.menu.push_back(win32::Narrow(item));
    }
  }
  for (const ui::ControlDef& row : definition.controls) {
    // The entry is made before the window is looked up, so a row without one still has an entry
    // and the at() in ExpectMatches does not throw.
    BuiltControl& control = built.controls[std::string(row.name)];
    HWND hwnd = ControlOf(form, definition, row.name);
    if (hwnd == nullptr) continue;
    control.found = true;
    wchar_t windowClass[64] = {};
    GetClassNameW(hwnd, windowClass, 64);
    control.windowClass = windowClass;
    HWND parent = GetParent(hwnd);
    control.parentId = parent == form ? 0 : GetDlgCtrlID(parent);
    GetWindowRect(hwnd, &control.bounds);
    // A RECT is two POINTs, hence the count of 2. With the parent's client area starting at (100,
    // 200) on the screen, a control at (110, 220)-(185, 245) becomes (10, 20)-(85, 45).
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&control.bounds), 2);
    control.text = Text(hwnd);
    // The style bit, not IsWindowVisible, which is also false when a parent is hidden: a button on
    // the page not shown would otherwise read as hidden itself.
    control.visible = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    control.enabled = IsWindowEnabled(hwnd) != FALSE;
    if (row.kind == ui::ControlKind::PageControl) {
      const auto count = SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0);
      for (int i = 0; i < count; ++i) {
        wchar_t tab[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = tab;
        item.cchTextMax = 64;
        SendMessageW(hwnd, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        control.tabs.push_back(win32::Narrow(tab));
      }
      control.selectedTab = static_cast<int>(SendMessageW(hwnd, TCM_GETCURSEL, 0, 0));
      // The first tab's rectangle gives the height of the row of tabs; without tabs the message
      // fails and the bottom stays 0.
      RECT tab{};
      SendMessageW(hwnd, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
      control.tabRowBottom = tab.bottom;
    }
    if (row.kind == ui::ControlKind::StatusBar) {
      int right[4] = {};
      SendMessageW(hwnd, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(right));
      control.statusPartRight = right[0];
    }
    // This kind is built as a list view in columns, as WindowClassOf expects too, hence the LVM
    // messages.
    if (row.kind == ui::ControlKind::TreeView) {
      // The loop asks for columns until one is refused: with three columns, indices 0 to 2 succeed
      // and 3 ends it.
      for (int i = 0;; ++i) {
        wchar_t heading[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = heading;
        column.cchTextMax = 64;
        if (!SendMessageW(hwnd, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column))) break;
        control.columns.emplace_back(win32::Narrow(heading), column.cx);
      }
    }
    // Tab visits a window's tab stops, and the controls inside its containers,
    // in z-order.
    std::vector<int>& stops = built.tabStopsByParent[control.parentId];
    // Each row rebuilds the list of its parent, so siblings fill the same list again; without the
    // clear, three siblings would leave every stop in it three times.
    stops.clear();
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (IsTabStop(child)) stops.push_back(GetDlgCtrlID(child));
    }
  }
  return built;
}

// Lines are separated as a multi-line edit control separates them, with nothing after the last:
// "a" and "b" give "a\r\nb", and no lines give an empty text.
std::string Joined(std::span<const std::string_view> lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + std::string(lines[i]);
  return text;
}

const wchar_t* WindowClassOf(ui::ControlKind kind) {
  switch (kind) {
    case ui::ControlKind::Label: return WC_STATICW;
    case ui::ControlKind::Button: return WC_BUTTONW;
    case ui::ControlKind::StatusBar: return STATUSCLASSNAMEW;
    case ui::ControlKind::PageControl: return WC_TABCONTROLW;
    case ui::ControlKind::DriveComboBox: return WC_COMBOBOXW;
    case ui::ControlKind::Memo: return WC_EDITW;
    case ui::ControlKind::TreeView: return WC_LISTVIEWW;
    // Any kind not named above, a TabSheet among them, is expected to be the program's own
    // container class.
    default: return L"KallowenContainer";
  }
}

// Checks the form's own figures, then each row, gathering the expected tab stops on the way, and
// compares their order last, when every row has been seen. The scale must be the one the window
// was built with.
void ExpectMatches(const BuiltForm& built, const ui::FormDef& form,
                   const win32::DpiScale& scale = win32::DpiScale::OfSystem()) {
  EXPECT_EQ(built.caption, form.caption);
  EXPECT_EQ(built.client.cx, scale(form.clientWidth));
  EXPECT_EQ(built.client.cy, scale(form.clientHeight));
  EXPECT_EQ((built.style & WS_SYSMENU) != 0, form.systemMenu);
  EXPECT_EQ((built.style & WS_MINIMIZEBOX) != 0, form.minimizeButton);
  EXPECT_EQ((built.style & WS_MAXIMIZEBOX) != 0, form.maximizeButton);
  EXPECT_EQ((built.style & WS_THICKFRAME) != 0, form.border == ui::BorderStyle::Sizeable)
      << "only a sizeable form has a sizing border";
  EXPECT_EQ(win32::Narrow(built.font.lfFaceName), form.fontName);
  // A negative height means the height of the characters, not of the line. The sign is taken off
  // for scaling and put back: -12 at 144 DPI becomes -18.
  EXPECT_EQ(built.font.lfHeight, -scale(-form.fontHeight));
  std::vector<std::string> menu;
  for (const ui::MenuItemDef& item : form.menu) menu.emplace_back(item.caption);
  EXPECT_EQ(built.menu, menu);

  std::map<int, std::vector<std::pair<std::pair<int, int>, int>>> expectedStops;  // parent id: (order, id)
  for (const ui::ControlDef& row : form.controls) {
    SCOPED_TRACE(std::string(row.name));
    const BuiltControl& control = built.controls.at(std::string(row.name));
    if (!ui::IsVisual(row.kind)) {
      EXPECT_FALSE(control.found) << "not a window";
      continue;
    }
    // A missing window ends the whole function, so the rows after it and the tab order go
    // unchecked in that run.
    ASSERT_TRUE(control.found);
    EXPECT_EQ(control.windowClass, WindowClassOf(row.kind));
    const int parentId = row.parent.empty() ? 0 : win32::ControlId(form, row.parent);
    if (row.kind == ui::ControlKind::TabSheet) {
      // A page lies over its tab control, below the tabs, as the tab
      // control's sibling; its tab carries the caption.
      const ui::ControlDef* pages = ui::FindControl(form, row.parent);
      const BuiltControl& tabs = built.controls.at(std::string(row.parent));
      EXPECT_EQ(control.parentId, tabs.parentId);
      EXPECT_GT(control.bounds.left, tabs.bounds.left);
      // The page's top is in the parent's client area and the row's bottom in the tab control's
      // own, so the control's top is added: a control at 8 with tabs ending at 22 puts the page at
      // 30 or lower.
      EXPECT_GE(control.bounds.top, tabs.bounds.top + tabs.tabRowBottom) << "below the row of tabs";
      EXPECT_LT(control.bounds.right, tabs.bounds.right);
      EXPECT_LT(control.bounds.bottom, tabs.bounds.bottom);
      // A page's tabOrder doubles as the index of its tab, so it must be neither negative nor past
      // the last tab, or at() throws.
      EXPECT_EQ(tabs.tabs.at(static_cast<std::size_t>(row.tabOrder)), row.caption);
      EXPECT_EQ(control.visible, pages->activePage == row.name);
      // Compared both ways: the active page's tab must be the selected one, and every other page's
      // tab must not be.
      EXPECT_EQ(tabs.selectedTab == row.tabOrder, pages->activePage == row.name);
    } else {
      EXPECT_EQ(control.parentId, parentId);
      const RECT expected = scale.Rect(row.bounds);
      EXPECT_EQ(control.bounds.left, expected.left);
      EXPECT_EQ(control.bounds.top, expected.top);
      EXPECT_EQ(control.bounds.right, expected.right);
      EXPECT_EQ(control.bounds.bottom, expected.bottom);
      EXPECT_EQ(control.visible, row.visible);
    }
    EXPECT_EQ(control.enabled, row.enabled);
    if (row.kind == ui::ControlKind::Memo) {
      EXPECT_EQ(control.text, Joined(row.lines));
    } else if (row.kind == ui::ControlKind::Button || row.kind == ui::ControlKind::Label) {
      EXPECT_EQ(control.text, row.caption);
    }
    if (row.kind == ui::ControlKind::StatusBar) {
      EXPECT_EQ(control.statusPartRight, scale(row.panelWidth));
    }
    // Compared for every visual kind: where a row describes no columns, both sides are empty.
    std::vector<std::pair<std::string, int>> columns;
    for (const ui::ColumnDef& column : row.columns) columns.emplace_back(column.caption, scale(column.width));
    EXPECT_EQ(control.columns, columns);
    if (row.tabOrder >= 0 && row.kind == ui::ControlKind::TabSheet) {
      // Tab reaches the page's controls right before its tab control, the
      // page lying over the tab control.
      const ui::ControlDef* pages = ui::FindControl(form, row.parent);
      const int pagesParent = pages->parent.empty() ? 0 : win32::ControlId(form, pages->parent);
      // The stop goes to the list of the tab control's parent, with -1 to sort just ahead of the
      // tab control. If that has order 2, the page is (2, -1) and the control (2, 0), both after a
      // neighbour at (1, 0). Pages sharing a key sort by id, and hidden ones are listed too, since
      // Read ignores visibility.
      expectedStops[pagesParent].push_back({{pages->tabOrder, -1}, win32::ControlId(form, row.name)});
    } else if (row.tabOrder >= 0) {
      expectedStops[parentId].push_back({{row.tabOrder, 0}, win32::ControlId(form, row.name)});
    }
  }
  for (auto& [parent, stops] : expectedStops) {
    std::stable_sort(stops.begin(), stops.end());
    std::vector<int> ids;
    for (const auto& stop : stops) ids.push_back(stop.second);
    EXPECT_EQ(built.tabStopsByParent.at(parent), ids) << "tab stops of parent " << parent;
  }
}

TEST(Win32Forms, MatchTheirDescriptionRowByRow) {
  // Declared before the run because the callback fills them on the program's thread; only these
  // copies are compared afterwards.
  BuiltForm form1;
  BuiltForm aboutBox;
  ProgramRun run(DriveList{}, 60000, [&](HWND form1Window, HWND aboutBoxWindow) {
    form1 = Read(form1Window, ui::kForm1);
    aboutBox = Read(aboutBoxWindow, ui::kAboutBox);
  });
  {
    SCOPED_TRACE("Form1");
    ExpectMatches(form1, ui::kForm1);
  }
  {
    SCOPED_TRACE("AboutBox");
    ExpectMatches(aboutBox, ui::kAboutBox);
  }
}

// At 150 % every figure of the table grows by half, the font included;
// Windows does not stretch a program that says it is DPI aware. The saves
// window, made only when "Saves" opens it, is built here at 96 DPI too.
TEST(Win32Forms, ScaleEveryRowByTheDpi) {
  // The windows here are built directly on the test's thread, without a ProgramRun, so the common
  // control classes are registered first; creating a window of an unregistered class fails.
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                 ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  const std::pair<const ui::FormDef*, int> cases[] = {
      {&ui::kForm1, 144}, {&ui::kAboutBox, 144}, {&ui::kSavesForm, 96}, {&ui::kSavesForm, 144}};
  for (const auto& [form, dpi] : cases) {
    SCOPED_TRACE(std::string(form->name) + " at " + std::to_string(dpi) + " DPI");
    const win32::DpiScale scale(dpi);
    win32::FormOptions options;
    options.timerIntervalMs = 600000;
    options.scale = scale;
    win32::FormWindow window(*form, win32::FormEvents{}, options);
    // This thread made the window, so the messages Read sends are handled as direct calls and no
    // event loop is needed.
    ExpectMatches(Read(window.Handle(), *form), *form, scale);
  }
}

TEST(Win32Forms, ClickingATabShowsItsPageOnly) {
  ProgramRun run(DriveList{}, 50);
  ASSERT_TRUE(run.Agree());
  HWND tabs = ControlOf(run.Form1(), ui::kForm1, "PageControl1");
  HWND rawconvert = ControlOf(run.Form1(), ui::kForm1, "TabSheet1");
  HWND flashWrite = ControlOf(run.Form1(), ui::kForm1, "TabSheet2");
  // The second page must be showing at the start, or the click on the first tab would prove no
  // change.
  ASSERT_TRUE(IsWindowVisible(flashWrite));
  ClickTab(tabs, 0);
  EXPECT_TRUE(IsWindowVisible(rawconvert));
  EXPECT_FALSE(IsWindowVisible(flashWrite));
  // IsWindowVisible needs every parent visible as well, so this also fails if whatever holds the
  // button stayed hidden.
  EXPECT_TRUE(IsWindowVisible(ControlOf(run.Form1(), ui::kForm1, "Button1")));
  // Going back shows that a page once hidden can be shown again.
  ClickTab(tabs, 1);
  EXPECT_FALSE(IsWindowVisible(rawconvert));
  EXPECT_TRUE(IsWindowVisible(flashWrite));
}

}  // namespace
}  // namespace kallowen::testing
