#pragma once

#include <functional>

#include "volume/access_context.h"

namespace kallowen::ui {

class DriveSource;
class FileDialogs;
class TAboutBox;
class TForm1;

// Steps 2 to 4 of the start-up, on the application object that step 1 made:
// creates the main window Form1, then the disclaimer AboutBox (hidden; its
// timer starts counting), then runs the event loop, which shows Form1, until
// Form1 closes. The windows open drives through `context` (the main window's
// probe and writes, the saves window's source). `created`, when given, sees
// both windows before the loop runs.
// `agreeDelayMs` is the disclaimer timer's interval; 0: the form's 5000 ms
// (tests pass a shorter one rather than wait).
void RunForms(DriveSource& drives, FileDialogs& dialogs, const AccessContext& context,
              const std::function<void(TForm1&, TAboutBox&)>& created = {}, int agreeDelayMs = 0);

}  // namespace kallowen::ui
