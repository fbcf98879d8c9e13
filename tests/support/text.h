// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kallowen::testing {

// The bytes of `text`, as a file holds them.
std::vector<std::uint8_t> BytesOf(const std::string& text);

// A file's whole content as text ("" for a file that is not there).
std::string ReadFileText(const std::filesystem::path& path);

bool Contains(const std::string& text, const std::string& part);

}  // namespace kallowen::testing
