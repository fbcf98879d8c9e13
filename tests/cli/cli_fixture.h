#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::testing {

// Writes `bytes` at `offset` into an existing file or device, in place.
void WriteRange(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

// A sparse file of `size` bytes that starts with `head` (a stick stand-in).
void MakeDeviceFile(const std::string& path, std::uint64_t size, const std::vector<std::uint8_t>& head);

}  // namespace kallowen::testing
