#include "ui/win32/start_up.h"

#include <windows.h>
#include <commctrl.h>

#include "ui/win32/Unit1.h"
#include "ui/win32/Unit2.h"
#include "ui/win32/message_loop.h"

namespace kallowen::win32 {

void RunForms(const StartUp& startUp) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  const DpiScale scale = DpiScale::OfSystem();
  FormOptions options{nullptr, 0, scale};
  TForm1 Form1(*startUp.drives, *startUp.dialogs, options);
  options.owner = Form1.Window().Handle();  // the disclaimer stays above the main window
  options.timerIntervalMs = startUp.agreeDelayMs;
  TAboutBox AboutBox(Form1, options);
  Form1.SetAboutBox(&AboutBox);
  if (startUp.created) startUp.created(Form1, AboutBox);

  // The loop shows the main window, so the disclaimer it opens can end the
  // program before the window is ever displayed.
  Form1.Window().PostShow();
  RunMessageLoop();
}

}  // namespace kallowen::win32
