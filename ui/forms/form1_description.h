#pragma once

#include <array>
#include <string_view>

#include "ui/forms/form_description.h"

// TForm1, the main window: the frame with its menu, status line, status bar
// and the pages "Rawconvert" and "Flash Write", and the drive panel.
namespace kallowen::ui {

namespace form1_rows {
using enum ControlKind;

inline constexpr MenuItemDef kMenu[] = {
    {"Exit1", "Exit", "Exit1Click"},
    {"Info1", "Info", "Info1Click"},
    {"Saves1", "Saves", "Saves1Click"},
};

// Parents come before the controls they hold.
inline constexpr ControlDef kControls[] = {
    // The frame.
    {.name = "Label1", .kind = Label, .bounds = {8, 40, 32, 13}, .caption = "Label1", .autoSize = true},
    {.name = "StatusBar1", .kind = StatusBar, .bounds = {0, 261, 419, 19}, .panelWidth = 50},
    {.name = "PageControl1", .kind = PageControl, .bounds = {232, 0, 187, 261}, .tabOrder = 0,
     .activePage = "TabSheet2"},
    {.name = "OpenDialog1", .kind = OpenDialog},
    {.name = "SaveDialog1", .kind = SaveDialog},

    // "Rawconvert".
    {.name = "TabSheet1", .kind = TabSheet, .parent = "PageControl1", .caption = "Rawconvert", .tabOrder = 0},
    {.name = "Button1", .kind = Button, .parent = "TabSheet1", .bounds = {16, 16, 137, 25},
     .caption = "Open 32 MB image", .handler = "Button1Click", .tabOrder = 0},
    {.name = "Button2", .kind = Button, .parent = "TabSheet1", .bounds = {16, 48, 137, 25},
     .caption = "Save 64 MB image", .handler = "Button2Click", .tabOrder = 1},
    {.name = "Button3", .kind = Button, .parent = "TabSheet1", .bounds = {16, 80, 137, 25},
     .caption = "Save 128 MB image", .handler = "Button3Click", .tabOrder = 2},
    {.name = "Button4", .kind = Button, .parent = "TabSheet1", .bounds = {16, 112, 137, 25},
     .caption = "Save 256 MB image", .handler = "Button4Click", .tabOrder = 3},
    {.name = "Button5", .kind = Button, .parent = "TabSheet1", .bounds = {16, 176, 75, 25},
     .caption = "Close", .handler = "Button5Click", .tabOrder = 4},

    // "Flash Write": Button12 sits at the top but comes last in the tab order.
    {.name = "TabSheet2", .kind = TabSheet, .parent = "PageControl1", .caption = "Flash Write", .tabOrder = 1},
    {.name = "Button6", .kind = Button, .parent = "TabSheet2", .bounds = {16, 48, 137, 25},
     .caption = "Write to 32 MB Stick", .handler = "Button6Click", .tabOrder = 0},
    {.name = "Button8", .kind = Button, .parent = "TabSheet2", .bounds = {16, 80, 137, 25},
     .caption = "Write to 64 MB Stick", .handler = "Button8Click", .tabOrder = 1},
    {.name = "Button9", .kind = Button, .parent = "TabSheet2", .bounds = {16, 112, 137, 25},
     .caption = "Write to 128 MB Stick", .handler = "Button9Click", .tabOrder = 2},
    {.name = "Button10", .kind = Button, .parent = "TabSheet2", .bounds = {16, 144, 137, 25},
     .caption = "Write to 256 MB Stick", .handler = "Button10Click", .tabOrder = 3},
    {.name = "Button12", .kind = Button, .parent = "TabSheet2", .bounds = {16, 16, 137, 25},
     .caption = "Open 32 MB image", .handler = "Button1Click", .tabOrder = 4},

    // The drive list and the drive panel.
    {.name = "DriveComboBox1", .kind = DriveComboBox, .bounds = {8, 16, 185, 19},
     .handler = "DriveComboBox1Change", .tabOrder = 1},
    {.name = "Panel1", .kind = Panel, .bounds = {8, 64, 185, 185}, .tabOrder = 2},
    {.name = "Label2", .kind = Label, .parent = "Panel1", .bounds = {8, 16, 32, 13}, .caption = "Label2",
     .autoSize = true},
    {.name = "Label3", .kind = Label, .parent = "Panel1", .bounds = {8, 32, 32, 13}, .caption = "Label3",
     .autoSize = true},
    {.name = "Label4", .kind = Label, .parent = "Panel1", .bounds = {8, 48, 32, 13}, .caption = "Label4",
     .autoSize = true},
    {.name = "Label5", .kind = Label, .parent = "Panel1", .bounds = {8, 64, 32, 13}, .caption = "Label5",
     .autoSize = true},
    {.name = "Label6", .kind = Label, .parent = "Panel1", .bounds = {8, 80, 32, 13}, .caption = "Label6",
     .autoSize = true},
    {.name = "Button7", .kind = Button, .parent = "Panel1", .bounds = {8, 120, 161, 25},
     .caption = "Read the first bytes", .handler = "Button7Click", .tabOrder = 0, .visible = false},
    {.name = "Button11", .kind = Button, .parent = "Panel1", .bounds = {48, 144, 75, 25}, .caption = "Close",
     .handler = "Button5Click", .tabOrder = 1},
};
}  // namespace form1_rows

inline constexpr FormDef kForm1{
    .name = "Form1",
    .caption = "Kallowen Sarnvik limited Edition",
    .clientWidth = 419,
    .clientHeight = 280,
    .border = BorderStyle::Single,
    .systemMenu = true,
    .minimizeButton = true,
    .maximizeButton = false,
    .fontName = "MS Sans Serif",
    .fontHeight = -11,
    .fontPoints = 8,
    .showHandler = "FormShow",
    .closeHandler = "FormClose",
    .menuName = "MainMenu1",
    .menu = form1_rows::kMenu,
    .controls = form1_rows::kControls,
};

// The controls the handlers speak to.
inline constexpr std::string_view kStatusLine = "Label1";
inline constexpr std::string_view kDriveList = "DriveComboBox1";
inline constexpr std::array<std::string_view, 5> kReportLines{"Label2", "Label3", "Label4", "Label5", "Label6"};
// Enabled exactly when the most recent probe found FATX.
inline constexpr std::array<std::string_view, 4> kWriteButtons{"Button6", "Button8", "Button9", "Button10"};

// What the status line says.
inline constexpr std::string_view kFoundFatx = "Found FatX at Drive";
inline constexpr std::string_view kNoFatx = "NO FatX at Drive";
inline constexpr std::string_view kFileError = "File Error";
// A save, stick write or dump with no image opened (fewer bytes than the head):
// refused before anything is opened, where the bare layout would read past the image.
inline constexpr std::string_view kOpenImageFirst = "Open an image first";

}  // namespace kallowen::ui
