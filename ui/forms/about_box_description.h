#pragma once

#include <string_view>

#include "ui/forms/form_description.h"

// TAboutBox, the disclaimer the user must agree to before using the main window.
namespace kallowen::ui {

// Memo1's fifteen lines; trailing blanks are part of the text.
inline constexpr std::string_view kDisclaimerLines[] = {
    "Welcome to Kallowen ",
    "(Limited Edition)",
    "",
    "By using the Kallowen Limited Edition",
    "software you agree that team Tovrel, Dunmarrow their ",
    "affiliates, agents and/or representative are not responsible ",
    "for any damages,data loss or use/misuse of this software",
    "",
    "Proudly Presentet by Dunmarrow ",
    "www.example.com",
    "",
    "Keep an eye out for future Hardware and Software ",
    "releases!",
    "",
    "Click OK to Agree With These Terms X to Cancel",
};

inline constexpr ControlDef kAboutBoxControls[] = {
    // "AGREE" has no handler: its modal result closes the dialog. Hidden until the first tick.
    {.name = "OKButton", .kind = ControlKind::Button, .bounds = {72, 216, 75, 25}, .caption = "AGREE",
     .tabOrder = 0, .visible = false, .isDefault = true, .modalResultOk = true},
    {.name = "Memo1", .kind = ControlKind::Memo, .bounds = {8, 8, 297, 193}, .tabOrder = 1,
     .lines = kDisclaimerLines},
    {.name = "Button1", .kind = ControlKind::Button, .bounds = {160, 216, 75, 25}, .caption = "NO",
     .handler = "Button1Click", .tabOrder = 2},
    {.name = "Timer1", .kind = ControlKind::Timer, .handler = "Timer1Timer", .intervalMs = 5000},
};

inline constexpr FormDef kAboutBox{
    .name = "AboutBox",
    .caption = "Kallowen Sarnvik Edition",
    .clientWidth = 320,
    .clientHeight = 255,
    .border = BorderStyle::Dialog,
    .fontName = "MS Sans Serif",
    .fontHeight = -11,
    .fontPoints = 8,
    .controls = kAboutBoxControls,
};

inline constexpr std::string_view kAgreeButton = "OKButton";

}  // namespace kallowen::ui
