/*
 * Picks the message source by the outcome's windowsError flag, FormatMessageW or strerror, then
 * puts either text through the same trimming and numeric fallback.
 */
#include "core/system_error_text.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "core/windows_path.h"
#endif

namespace kallowen {
namespace {

#ifdef _WIN32
std::string WindowsErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD units =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8 = units != 0 && text != nullptr ? Utf8Text(std::wstring(text, units)) : std::string();
  // FormatMessageW allocated this buffer, so it is released here, after the copy; on failure the
  // pointer is still null, which LocalFree accepts.
  LocalFree(text);
  return utf8;
}
#endif

}  // namespace

std::string SystemErrorText(const Outcome& outcome) {
  if (outcome.osError == 0) return {};
  std::string text;
#ifdef _WIN32
  if (outcome.windowsError) text = WindowsErrorText(static_cast<unsigned long>(outcome.osError));
#endif
  // The C library's file calls set errno on every platform.
  if (!outcome.windowsError) text = std::strerror(outcome.osError);
  // Loops because endings stack up: "Access is denied.\r\n" loses three characters.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  // Reached when no message was found, giving for example "error 1234".
  if (text.empty()) text = "error " + std::to_string(outcome.osError);
  return text;
}

}  // namespace kallowen
