#pragma once

#include <optional>
#include <string>

namespace kallowen::cli {

// The few terminal questions the tool asks; the only place that needs the
// platform's spelling of isatty.
bool StdinIsTerminal();
bool StderrIsTerminal();

// One line typed on standard input, without its line end; nothing at its end.
std::optional<std::string> ReadAnswerLine();

}  // namespace kallowen::cli
