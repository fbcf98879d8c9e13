#pragma once

#include <array>
#include <string_view>

#include "ui/forms/form_description.h"

// TSavesForm, the saves window: what a memory unit holds as a tree of games
// and their saves, the unit's free space and the check's verdict in one line,
// and the buttons that change it.
namespace kallowen::ui {

namespace saves_form_rows {
using enum ControlKind;

// Wide enough for "2026-12-14 23:59" and "999.9 MiB" in the form's font,
// with room for the list's frame and scroll bar. The name takes what the
// others leave of the list's width.
inline constexpr ColumnDef kColumns[] = {
    {"Name", 188},
    {"Size", 64},
    {"Date", 108},
};

// The list takes what a larger window gives; the buttons keep to their column on the right.
inline constexpr unsigned kButtonColumn = kAnchorTop | kAnchorRight;

inline constexpr ControlDef kControls[] = {
    // The sticks with a unit, the fixed drives with one, the other removable
    // drives, the image opened. Last in tab order: the window opens with the
    // focus on the tree.
    {.name = "ComboBox1", .kind = DriveComboBox, .bounds = {8, 8, 383, 21}, .handler = "ComboBox1Change",
     .tabOrder = 10, .anchors = kAnchorLeft | kAnchorTop | kAnchorRight},
    {.name = "TreeView1", .kind = TreeView, .bounds = {8, 37, 383, 252}, .handler = "TreeView1Change",
     .tabOrder = 0, .columns = kColumns, .anchors = kAnchorAll},
    {.name = "Button1", .kind = Button, .bounds = {399, 8, 89, 25}, .caption = "Open image…",
     .handler = "Button1Click", .tabOrder = 1, .anchors = kButtonColumn},
    {.name = "Button9", .kind = Button, .bounds = {399, 37, 89, 25}, .caption = "New image…",
     .handler = "Button9Click", .tabOrder = 2, .anchors = kButtonColumn},
    {.name = "Button2", .kind = Button, .bounds = {399, 72, 89, 25}, .caption = "Import…",
     .handler = "Button2Click", .tabOrder = 3, .enabled = false, .anchors = kButtonColumn},
    {.name = "Button3", .kind = Button, .bounds = {399, 101, 89, 25}, .caption = "Export…",
     .handler = "Button3Click", .tabOrder = 4, .enabled = false, .anchors = kButtonColumn},
    {.name = "Button7", .kind = Button, .bounds = {399, 130, 89, 25}, .caption = "Copy to…",
     .handler = "Button7Click", .tabOrder = 5, .enabled = false, .anchors = kButtonColumn},
    {.name = "Button4", .kind = Button, .bounds = {399, 159, 89, 25}, .caption = "Delete",
     .handler = "Button4Click", .tabOrder = 6, .enabled = false, .anchors = kButtonColumn},
    {.name = "Button5", .kind = Button, .bounds = {399, 194, 89, 25}, .caption = "Format…",
     .handler = "Button5Click", .tabOrder = 7, .enabled = false, .anchors = kButtonColumn},
    {.name = "Button8", .kind = Button, .bounds = {399, 223, 89, 25}, .caption = "Repair…",
     .handler = "Button8Click", .tabOrder = 8, .enabled = false, .anchors = kButtonColumn},
    {.name = "Button6", .kind = Button, .bounds = {399, 264, 89, 25}, .caption = "Close",
     .handler = "Button6Click", .tabOrder = 9, .anchors = kAnchorRight | kAnchorBottom},
    // The unit's free space and the check's verdict, as wide as the form lets it
  // be for "63,936 blocks free (999.0 MiB), the check finds 9999 problems (…)";
  // while work runs, what it is doing.
    {.name = "Label1", .kind = Label, .bounds = {8, 297, 480, 13}, .anchors = kAnchorLeft | kAnchorRight | kAnchorBottom},
    {.name = "OpenDialog1", .kind = OpenDialog},  // an image file
    {.name = "OpenDialog2", .kind = OpenDialog},  // a save archive: a ZIP or a folder
    {.name = "SaveDialog1", .kind = SaveDialog},  // the ZIP an export writes
    {.name = "SaveDialog2", .kind = SaveDialog},  // a new image file
};
}  // namespace saves_form_rows

inline constexpr FormDef kSavesForm{
    .name = "SavesForm",
    .caption = "Saves",
    .clientWidth = 496,
    .clientHeight = 320,
    .border = BorderStyle::Sizeable,
    .systemMenu = true,
    .maximizeButton = true,
    .fontName = "MS Sans Serif",
    .fontHeight = -11,
    .fontPoints = 8,
    .showHandler = "FormShow",
    .closeHandler = "FormClose",
    .controls = saves_form_rows::kControls,
};

// The controls the handlers speak to.
inline constexpr std::string_view kSavesDriveList = "ComboBox1";
inline constexpr std::string_view kSavesTree = "TreeView1";
inline constexpr std::string_view kSavesLine = "Label1";
inline constexpr std::string_view kOpenImageButton = "Button1";
inline constexpr std::string_view kImportButton = "Button2";
inline constexpr std::string_view kExportButton = "Button3";
inline constexpr std::string_view kDeleteButton = "Button4";
inline constexpr std::string_view kFormatButton = "Button5";
inline constexpr std::string_view kCloseButton = "Button6";
inline constexpr std::string_view kCopyButton = "Button7";
inline constexpr std::string_view kRepairButton = "Button8";
inline constexpr std::string_view kNewImageButton = "Button9";
inline constexpr std::array<std::string_view, 9> kSavesButtons{
    kOpenImageButton, kNewImageButton, kImportButton, kExportButton, kCopyButton,
    kDeleteButton,    kFormatButton,   kRepairButton, kCloseButton};

// The list's columns, as kColumns orders them.
inline constexpr int kNameColumn = 0;
inline constexpr int kSizeColumn = 1;
inline constexpr int kDateColumn = 2;

}  // namespace kallowen::ui
