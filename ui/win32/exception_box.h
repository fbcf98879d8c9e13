#pragma once

#include <windows.h>

namespace kallowen::win32 {

// The application's error message box for the exception being handled: its
// message for a standard exception, an empty message for anything else. Call
// only from inside a catch block.
void ShowExceptionBox(HWND owner);

}  // namespace kallowen::win32
