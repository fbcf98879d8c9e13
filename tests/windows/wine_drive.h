#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kallowen::testing {

// The drive letter scripts/test.d/windows.sh gave a role ("STICK", "EMPTY",
// "FIXED", "GONE"), from KALLOWEN_WINE_<ROLE>; nothing when it gave none.
std::optional<char> WineDrive(const char* role);

// Whole sectors of a raw volume, read and written with plain Windows calls,
// independent of the code under test. `offset` and the sizes are multiples of 512.
std::vector<std::uint8_t> ReadRaw(const std::string& volumePath, std::uint64_t offset, std::size_t bytes);
void WriteRaw(const std::string& volumePath, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

}  // namespace kallowen::testing

// Skips the current test with the reason when the letter for `role` is not set up.
#define KALLOWEN_WINE_DRIVE_OR_SKIP(var, role)                                          \
  const std::optional<char> var##_letter = ::kallowen::testing::WineDrive(role);        \
  if (!var##_letter) {                                                                  \
    GTEST_SKIP() << "no " << (role) << " drive: run scripts/test.d/windows.sh as root"; \
  }                                                                                     \
  const char var = *var##_letter
