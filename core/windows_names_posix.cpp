// SPDX-License-Identifier: GPL-3.0-or-later
// Names on POSIX systems are bytes: AUX, "a." and "a " are files like any other.
#include "core/windows_names.h"

namespace kallowen {

bool HostKeepsWindowsNames() { return false; }

}  // namespace kallowen
