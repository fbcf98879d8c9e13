/*
 * Pumps the calling thread's messages, offering each to its form's PreTranslate before the usual
 * translation and dispatch.
 */
#include "ui/win32/message_loop.h"

#include <windows.h>

#include "ui/win32/form_window.h"

namespace kallowen::win32 {

bool RunMessageLoop(const std::function<bool()>& done) {
  MSG message;
  while (!(done && done())) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // Passes on the exit code taken from WM_QUIT; a failed GetMessageW posts code 0.
      PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 0);
      return false;
    }
    if (FormWindow* form = FormWindow::Of(message.hwnd); form != nullptr && form->PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace kallowen::win32
