// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kallowen::testing {

// Writes a ZIP at `path` whose entries are named as given, in that order (the
// writer takes any name, so crafted ones too); a failure fails the test.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

}  // namespace kallowen::testing
