#pragma once

#include <windows.h>

namespace kallowen::win32 {

// The window class of the controls that hold controls: tab pages and panels.
// It paints the button face (a panel also its raised bevel) and hands its
// children's notifications on to the form, so that every control's event
// reaches the one window that knows the form.
const wchar_t* ContainerClass();

// Creates a container; `raised` draws the panel's bevel.
HWND CreateContainer(HWND parent, const RECT& bounds, bool visible, bool raised);

}  // namespace kallowen::win32
