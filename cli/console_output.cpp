// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console_output.h"

#include <cstdarg>
#include <string>

namespace kallowen::cli {
namespace {

// Sends text to a standard stream by the route RouteFor picks, falling back to bytes when the
// console refuses it. PrintOut and PrintErr format through Print, which hands the finished text to
// Write, as WriteOut and WriteErr do directly.
void Write(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
  if (RouteFor(stream) == OutputRoute::ConsoleText) {
    std::fflush(stream);  // bytes written before stay ahead of this text
    if (WriteToConsole(stream, text)) return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
}

void Print(std::FILE* stream, const char* format, std::va_list arguments) {
  std::va_list again;
  va_copy(again, arguments);
  // Measuring uses up its argument list, hence the copy; the second pass formats from the
  // original.
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length <= 0) return;
  // One byte more than the length holds vsnprintf's terminator, dropped again below.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.pop_back();
  Write(stream, text);
}

}  // namespace

void WriteOut(std::string_view text) { Write(stdout, text); }

void WriteErr(std::string_view text) {
  Write(stderr, text);
  std::fflush(stderr);
}

void PrintOut(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  Print(stdout, format, arguments);
  va_end(arguments);
}

void PrintErr(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  Print(stderr, format, arguments);
  va_end(arguments);
}

}  // namespace kallowen::cli
