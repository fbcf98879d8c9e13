// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/host_drive.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kallowen::cli {

#ifdef _WIN32
bool DriveRootExists(const std::string& letterAndColon) {
  // A drive letter is ASCII: the narrow call sees it as the wide one would.
  const std::string root = letterAndColon + "\\";
  return GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR;
}
#else
bool DriveRootExists(const std::string&) { return true; }
#endif

}  // namespace kallowen::cli
