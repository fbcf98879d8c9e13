#pragma once

#include <optional>

namespace kallowen::ui {

// Answers --help and --version (-h, -V) on standard output before any window
// or display is needed, and returns the exit code; nothing for a command line
// that asks for the window. Qt's own options (-platform, ...) pass through.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv);

}  // namespace kallowen::ui
