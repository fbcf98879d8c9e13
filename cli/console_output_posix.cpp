// SPDX-License-Identifier: GPL-3.0-or-later
// A POSIX terminal takes UTF-8 bytes as they are, like a pipe or a file.
#include "cli/console_output.h"

namespace kallowen::cli {

OutputRoute RouteFor(std::FILE*) { return OutputRoute::Bytes; }

bool WriteToConsole(std::FILE*, std::string_view) { return false; }

}  // namespace kallowen::cli
