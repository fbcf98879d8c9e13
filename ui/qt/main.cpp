// SPDX-License-Identifier: GPL-3.0-or-later
// Kallowen: the start-up.
#include <QApplication>
#include <optional>

#include "ui/qt/application_setup.h"
#include "ui/forms/drive_source.h"
#include "ui/qt/exception_box.h"
#include "ui/qt/file_dialogs.h"
#include "ui/qt/program_options.h"
#include "ui/qt/start_up.h"

int main(int argc, char** argv) {
  using namespace kallowen::ui;
  if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv)) return *answered;
  std::optional<QApplication> Application;
  try {
    Application.emplace(argc, argv);  // 1. the application object
    PrepareApplication();
    SystemDriveSource drives;
    QtFileDialogs dialogs;
    WindowAccess access;                         // how the windows open drives
    RunForms(drives, dialogs, access.Context());  // 2. Form1, 3. AboutBox (hidden), 4. the event loop
  } catch (...) {
    HandleException();                // 5. what escaped, in the error message box
  }
  return 0;
}
