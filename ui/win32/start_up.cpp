#include "ui/win32/start_up.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>

#include "ui/forms/saves_target.h"
#include "ui/forms/volume_saves_source.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit2.h"
#include "ui/win32/Unit3.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/saves_dialogs.h"

namespace kallowen::win32 {

void RunForms(const StartUp& startUp) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  const DpiScale scale = DpiScale::OfSystem();
  FormOptions options{nullptr, 0, scale};
  TForm1 Form1(*startUp.drives, *startUp.dialogs, options);
  options.owner = Form1.Window().Handle();  // the disclaimer stays above the main window
  options.timerIntervalMs = startUp.agreeDelayMs;
  TAboutBox AboutBox(Form1, options);
  Form1.SetAboutBox(&AboutBox);
  // "Saves": the saves window over the FATX volume engine, modal, on the
  // removable drives, the main window's chosen drive first where it is one.
  ui::VolumeSavesSource volumeSaves{SystemAccess()};
  ui::SavesSource& savesSource = startUp.savesSource != nullptr ? *startUp.savesSource : volumeSaves;
  SystemSavesDialogs systemSavesDialogs;
  SavesDialogs& savesDialogs = startUp.savesDialogs != nullptr ? *startUp.savesDialogs : systemSavesDialogs;
  ui::DriveSource& drives = *startUp.drives;
  Form1.SetSavesWindow([&savesSource, &savesDialogs, &drives, scale](HWND owner, const Drive* drive) {
    TSavesForm SavesForm(savesSource, savesDialogs, drives,
                         drive != nullptr ? std::optional(ui::DriveTarget(*drive)) : std::nullopt,
                         FormOptions{owner, 0, scale});
    SavesForm.ShowModal(owner);
  });
  if (startUp.created) startUp.created(Form1, AboutBox);

  // The loop shows the main window, so the disclaimer it opens can end the
  // program before the window is ever displayed.
  Form1.Window().PostShow();
  RunMessageLoop();
}

}  // namespace kallowen::win32
