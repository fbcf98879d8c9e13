// SPDX-License-Identifier: GPL-3.0-or-later
// Kallowen on Windows: the start-up.
#include <windows.h>

#include "ui/forms/drive_source.h"
#include "ui/win32/exception_box.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/start_up.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace kallowen;
  try {
    ui::SystemDriveSource drives;
    win32::SystemFileDialogs dialogs;
    win32::StartUp startUp;
    startUp.drives = &drives;
    startUp.dialogs = &dialogs;
    win32::RunForms(startUp);
  } catch (...) {
    win32::ShowExceptionBox(nullptr);  // what escaped, in the error message box
  }
  return 0;
}
