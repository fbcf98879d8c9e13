#pragma once

#include <functional>

namespace kallowen::ui {
class DriveSource;
class SavesSource;
}

namespace kallowen::win32 {

class FileDialogs;
class SavesDialogs;
class TAboutBox;
class TForm1;

struct StartUp {
  ui::DriveSource* drives = nullptr;
  FileDialogs* dialogs = nullptr;
  ui::SavesSource* savesSource = nullptr;  // none: the FATX volume engine
  SavesDialogs* savesDialogs = nullptr;    // none: the system's
  int agreeDelayMs = 0;  // the disclaimer timer's interval; 0: the form's 5000 ms
  // Sees both windows, created and hidden, before the event loop runs.
  std::function<void(TForm1&, TAboutBox&)> created;
};

// Steps 1 to 4 of the start-up: prepares the common controls, creates the main
// window Form1, then the disclaimer AboutBox (hidden; its timer starts
// counting), binds "Saves" to the saves window over the FATX volume engine,
// then runs the event loop, which shows Form1, until Form1 closes.
void RunForms(const StartUp& startUp);

}  // namespace kallowen::win32
