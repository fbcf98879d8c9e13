// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "cli/exit_codes.h"

namespace kallowen::cli {

// The one yes/no question before something is lost: `question` on standard
// error, answered "yes" or "y" (either case) on a terminal. Nothing asked with
// `yes` (--yes, --replace); without a terminal refused, "not confirmed: " and
// `withoutTerminal` said. Nothing: go on; else the refusal's exit code.
std::optional<ExitCode> AskBeforeLosing(bool yes, const std::string& question, const std::string& withoutTerminal);

}  // namespace kallowen::cli
