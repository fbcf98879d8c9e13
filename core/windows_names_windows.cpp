// SPDX-License-Identifier: GPL-3.0-or-later
// Windows refuses device names and drops trailing dots and spaces.
#include "core/windows_names.h"

namespace kallowen {

bool HostKeepsWindowsNames() { return true; }

}  // namespace kallowen
