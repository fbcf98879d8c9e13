/*
 * Rethrows the exception in flight, because only a typed catch can reach its what() text, then
 * shows the result modally.
 */
#include "ui/win32/exception_box.h"

#include <exception>
#include <string>

#include "ui/win32/wide_text.h"

namespace kallowen::win32 {

void ShowExceptionBox(HWND owner) {
  std::wstring message;
  try {
    throw;
  } catch (const std::exception& error) {
    message = Widen(error.what());
  } catch (...) {
  }
  MessageBoxW(owner, message.c_str(), L"Kallowen", MB_OK | MB_ICONERROR);
}

}  // namespace kallowen::win32
