// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/question.h"

#include <cstdio>

#include "cli/console_output.h"
#include "cli/failure_text.h"
#include "cli/terminal.h"

namespace kallowen::cli {

std::optional<ExitCode> AskBeforeLosing(bool yes, const std::string& question, const std::string& withoutTerminal) {
  if (yes) return std::nullopt;
  // Refuses at once, because a script's input could hold data that would be taken for an answer,
  // or keep the program waiting.
  if (!StdinIsTerminal()) {
    PrintError("not confirmed: " + withoutTerminal);
    return kExitRefused;
  }
  PrintErr("%s Type yes to go on: ", question.c_str());
  // The prompt has no line end, so it is flushed before the wait.
  std::fflush(stderr);
  const std::optional<std::string> answer = ReadAnswerLine();
  // End of input gives no answer and counts as a refusal.
  if (answer && (*answer == "yes" || *answer == "y" || *answer == "YES" || *answer == "Y")) return std::nullopt;
  PrintError("not confirmed; nothing was changed");
  return kExitRefused;
}

}  // namespace kallowen::cli
