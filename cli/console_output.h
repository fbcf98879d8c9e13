// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string_view>

#ifdef __MINGW_PRINTF_FORMAT
#define KALLOWEN_PRINTF_LIKE __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#else
#define KALLOWEN_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#endif

namespace kallowen::cli {

// Everything the program writes to standard output or error goes through
// here: UTF-8 bytes to a pipe, a file or a POSIX terminal, and to a Windows
// console its own wide text, which no code page or C runtime can mangle.
void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

// printf's formats, written as above.
void PrintOut(const char* format, ...) KALLOWEN_PRINTF_LIKE;
void PrintErr(const char* format, ...) KALLOWEN_PRINTF_LIKE;

// How text for `stream` goes out: as its bytes, or to a Windows console as
// wide text (on Windows, where GetConsoleMode succeeds for its handle).
enum class OutputRoute { Bytes, ConsoleText };
OutputRoute RouteFor(std::FILE* stream);

// Writes UTF-8 `text` to the console behind `stream` as wide text; false
// when the console would not take it (the caller writes bytes instead).
bool WriteToConsole(std::FILE* stream, std::string_view text);

}  // namespace kallowen::cli
