// SPDX-License-Identifier: GPL-3.0-or-later
// Included into every test (tests/CMakeLists.txt): GoogleTest names a Status and
// an Outcome in a failure message ("VolumeFull at \"/a\"") instead of dumping bytes.
#pragma once

#include <ostream>

#include "core/outcome.h"

namespace kallowen {

void PrintTo(Status status, std::ostream* os);
void PrintTo(const Outcome& outcome, std::ostream* os);

}  // namespace kallowen
