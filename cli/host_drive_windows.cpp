// SPDX-License-Identifier: GPL-3.0-or-later
// The host's drives and files as the command line words them, on Windows.
#include <windows.h>

#include "cli/failure_text.h"
#include "cli/host_drive.h"

namespace kallowen::cli {

bool DriveRootExists(const std::string& letterAndColon) {
  // A drive letter is ASCII: the narrow call sees it as the wide one would.
  const std::string root = letterAndColon + "\\";
  return GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR;
}

std::string ClearReadOnlyCommand(const std::string& path) { return "attrib -r \"" + path + "\""; }

}  // namespace kallowen::cli
