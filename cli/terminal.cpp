#include "cli/terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define KALLOWEN_ISATTY(stream) (_isatty(_fileno(stream)) != 0)
#else
#include <unistd.h>
#define KALLOWEN_ISATTY(stream) (isatty(fileno(stream)) != 0)
#endif

namespace kallowen::cli {

bool StdinIsTerminal() { return KALLOWEN_ISATTY(stdin); }
bool StderrIsTerminal() { return KALLOWEN_ISATTY(stderr); }

#ifdef _WIN32
// The console's code pages, not the process's ANSI one: the C library writes
// our bytes to the console as they are, and the console decodes them with its
// output code page. Without a console these calls fail, and nothing changes.
Utf8Console::Utf8Console() {
  const UINT output = GetConsoleOutputCP();
  if (output != 0 && output != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) outputPage_ = output;
  const UINT input = GetConsoleCP();
  if (input != 0 && input != CP_UTF8 && SetConsoleCP(CP_UTF8)) inputPage_ = input;
}

// Standard output is closed by now (FinishStandardOutput), its text out.
Utf8Console::~Utf8Console() {
  if (outputPage_ != 0) SetConsoleOutputCP(outputPage_);
  if (inputPage_ != 0) SetConsoleCP(inputPage_);
}
#else
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
#endif

std::optional<std::string> ReadAnswerLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kallowen::cli
