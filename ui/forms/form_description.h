#pragma once

#include <span>
#include <string_view>

// A form as data, the way a form designer keeps it: each control's name,
// kind, parent, place, size, caption and tab order, read by each toolkit's
// builder. Nothing here knows a toolkit.
namespace kallowen::ui {

// Kinds of control, with what each toolkit makes of them.
enum class ControlKind {
  Label,          // a one-line text; one with autoSize sizes itself to its text
  Button,         // a push button; Enter presses the focused one
  StatusBar,      // a bar of panels along the bottom; `panelWidth` is its one panel
  PageControl,    // tab pages; `activePage` names the page shown at start
  TabSheet,       // one page of a PageControl; `caption` is its tab's text
  DriveComboBox,  // the drop-down drive list; its opened list is as wide as its widest entry
  Panel,          // a raised frame holding other controls
  Memo,           // multi-line text box: editable, long lines wrap, Enter starts a new
                  // line, Tab moves on, no scroll bars; `lines` is its text
  Timer,          // not visual; ticks every `intervalMs` from the form's creation on
  OpenDialog,     // not visual: the file-open dialog, the framework's defaults
  SaveDialog,     // not visual: the file-save dialog, no overwrite question
  TreeView,       // a list of items with sub-items in `columns`, the first column
                  // indented; one item selected at a time, or none
};

// A column of a tree view: its heading and its width in pixels at 96 DPI.
struct ColumnDef {
  std::string_view caption{};
  int width = 0;
};

// Pixels at 96 DPI, relative to the parent's client area.
struct Bounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Which edges of its parent a control keeps its distance to as a sizeable form
// grows: left and top alone keep it where it is; left and right stretch it.
enum Anchor : unsigned {
  kAnchorLeft = 1,
  kAnchorTop = 2,
  kAnchorRight = 4,
  kAnchorBottom = 8,
};
inline constexpr unsigned kAnchorTopLeft = kAnchorLeft | kAnchorTop;
inline constexpr unsigned kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;

struct ControlDef {
  std::string_view name{};
  ControlKind kind = ControlKind::Label;
  std::string_view parent{};     // the control it sits in; empty: the form's client area
  Bounds bounds{};               // all zero: not visual, or placed by its parent (a page)
  std::string_view caption{};    // the text shown at first
  std::string_view handler{};    // what its event (click, change, tick) runs; empty: nothing
  int tabOrder = -1;           // among the controls of the same parent; -1: not a tab stop
  bool visible = true;
  bool enabled = true;
  bool autoSize = false;       // a label: `bounds` holds its size at first only
  bool isDefault = false;      // Enter anywhere in the form presses it, while it is visible
  bool modalResultOk = false;  // a click ends the modal form with the result OK
  int panelWidth = 0;
  std::string_view activePage{};
  int intervalMs = 0;
  std::span<const std::string_view> lines{};
  std::span<const ColumnDef> columns{};
  unsigned anchors = kAnchorTopLeft;  // in a sizeable form
};

// Where a control stands in a form `grownWidth` and `grownHeight` larger than
// its first size (any unit, `bounds` in the same): moved with the edges it
// is anchored to on the right or below alone, stretched where anchored to both.
constexpr Bounds AnchoredBounds(const Bounds& bounds, unsigned anchors, int grownWidth, int grownHeight) {
  Bounds placed = bounds;
  const auto follow = [](int& at, int& size, bool nearEdge, bool farEdge, int grown) {
    if (farEdge && nearEdge) size += grown;
    else if (farEdge) at += grown;
  };
  follow(placed.x, placed.width, (anchors & kAnchorLeft) != 0, (anchors & kAnchorRight) != 0, grownWidth);
  follow(placed.y, placed.height, (anchors & kAnchorTop) != 0, (anchors & kAnchorBottom) != 0, grownHeight);
  return placed;
}

struct MenuItemDef {
  std::string_view name{};
  std::string_view caption{};
  std::string_view handler{};
};

enum class BorderStyle {
  Single,  // fixed size, title bar with the buttons the form asks for
  Sizeable,  // its first size is its least; the user makes it larger, or maximizes it
  Dialog,  // fixed size, title bar without any buttons
};

struct FormDef {
  std::string_view name{};  // the instance: "Form1"
  std::string_view caption{};
  int clientWidth = 0;    // below the menu bar, at 96 DPI
  int clientHeight = 0;
  BorderStyle border = BorderStyle::Single;
  bool systemMenu = false;
  bool minimizeButton = false;
  bool maximizeButton = false;
  bool centred = true;                 // on the screen, when first displayed
  std::string_view fontName{};           // "MS Sans Serif"
  int fontHeight = 0;                  // pixels, negative: the character height without leading
  int fontPoints = 0;                  // the same size in points
  std::string_view showHandler{};        // runs each time the form is about to be displayed
  std::string_view closeHandler{};       // runs when the form closes
  std::string_view menuName{};         // the menu bar: "MainMenu1"
  std::span<const MenuItemDef> menu{};   // top-level commands, in order; none: no menu bar
  std::span<const ControlDef> controls{};
};

// The row of `name`, or nothing.
constexpr const ControlDef* FindControl(const FormDef& form, std::string_view name) {
  for (const ControlDef& control : form.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

// Whether the kind shows on the screen (timers and dialogs do not).
constexpr bool IsVisual(ControlKind kind) {
  return kind != ControlKind::Timer && kind != ControlKind::OpenDialog && kind != ControlKind::SaveDialog;
}

}  // namespace kallowen::ui
