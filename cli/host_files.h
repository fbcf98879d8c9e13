// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace kallowen::cli {

// Paths are UTF-8 inside the program; std::filesystem gets them as such on
// every system (wide on Windows).
std::filesystem::path HostPath(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

}  // namespace kallowen::cli
