// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace kallowen {

// "61.9 MiB": one decimal, binary units, as the drive list, the saves window
// and the command line show sizes.
std::string FormatSize(std::uint64_t bytes);

}  // namespace kallowen
