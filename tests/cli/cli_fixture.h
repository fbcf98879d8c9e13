#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kallowen::testing {


// `count` bytes of the file from `offset` (fewer where it ends).
std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset, std::size_t count);

// Writes `bytes` at `offset` into an existing file or device, in place.
void WriteRange(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

// A sparse file of `size` bytes that starts with `head` (a stick stand-in).
void MakeDeviceFile(const std::string& path, std::uint64_t size, const std::vector<std::uint8_t>& head);

bool Contains(const std::string& text, const std::string& part);

}  // namespace kallowen::testing
