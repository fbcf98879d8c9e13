#pragma once

#include <optional>
#include <string>

namespace kallowen::cli {

// The few terminal questions the tool asks; the only place that needs the
// platform's spelling of isatty.
bool StdinIsTerminal();
bool StderrIsTerminal();

// While it lives, a Windows console shows the program's UTF-8 output as the
// names were typed, and hands typed answers over as UTF-8; its code pages are
// given back afterwards, as the console is the shell's too. Elsewhere the
// terminal takes the bytes as they are, and this does nothing.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned int outputPage_ = 0;  // 0: not changed
  unsigned int inputPage_ = 0;
};

// One line typed on standard input, without its line end; nothing at its end.
std::optional<std::string> ReadAnswerLine();

}  // namespace kallowen::cli
