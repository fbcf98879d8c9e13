#include "cli/terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#define KALLOWEN_ISATTY(stream) (_isatty(_fileno(stream)) != 0)
#else
#include <unistd.h>
#define KALLOWEN_ISATTY(stream) (isatty(fileno(stream)) != 0)
#endif

namespace kallowen::cli {

bool StdinIsTerminal() { return KALLOWEN_ISATTY(stdin); }
bool StderrIsTerminal() { return KALLOWEN_ISATTY(stderr); }

std::optional<std::string> ReadAnswerLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kallowen::cli
