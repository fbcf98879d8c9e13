// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kallowen::cli {

// Whether the drive "Q:" has a root folder: on Windows, whether there is such
// a drive at all; elsewhere a name never starts with a drive, so always true.
bool DriveRootExists(const std::string& letterAndColon);

}  // namespace kallowen::cli
