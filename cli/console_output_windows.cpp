// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows console gets wide text: UTF-8 bytes through the C runtime come
// out mangled on older consoles, and twice encoded under some emulations,
// whatever the code page. Pipes and files keep the UTF-8 bytes.
#include "cli/console_output.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "core/utf16.h"

namespace kallowen::cli {
namespace {

HANDLE HandleOf(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

OutputRoute RouteFor(std::FILE* stream) {
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return OutputRoute::Bytes;
  return OutputRoute::ConsoleText;
}

bool WriteToConsole(std::FILE* stream, std::string_view text) {
  const HANDLE handle = HandleOf(stream);
  // Shown text: a stray byte becomes U+FFFD rather than losing the line.
  const std::u16string wide = Utf16ForDisplay(text);
  const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
  std::size_t left = wide.size();
  while (left > 0) {
    // The console takes a bounded amount per call; write in slices.
    const DWORD slice = static_cast<DWORD>(left < 8192 ? left : 8192);
    DWORD written = 0;
    if (!WriteConsoleW(handle, units, slice, &written, nullptr) || written == 0) return false;
    units += written;
    left -= written;
  }
  return true;
}

}  // namespace kallowen::cli
