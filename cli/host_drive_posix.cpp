// SPDX-License-Identifier: GPL-3.0-or-later
// The host's drives and files as the command line words them, on POSIX systems.
#include "cli/failure_text.h"
#include "cli/host_drive.h"

namespace kallowen::cli {

// A path never starts with a drive here.
bool DriveRootExists(const std::string&) { return true; }

std::string ClearReadOnlyCommand(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "chmod u+w " + quoted + "'";
}

}  // namespace kallowen::cli
