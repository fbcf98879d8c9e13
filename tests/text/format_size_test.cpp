/*
 * Checks how FormatSize rounds and picks its unit, mostly at the edges where either one changes.
 */
#include <gtest/gtest.h>

#include "text/format_size.h"

namespace kallowen {
namespace {

TEST(FormatSize, OneDecimalInBinaryUnits) {
  constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
  // MiB - 1 is 1023.999 KiB, which would round to 1024.0, so the next unit is expected. The
  // largest 64-bit value lies just under 2^24 TiB and rounds up to it.
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {KiB, "1.0 KiB"},
      {KiB + 51, "1.0 KiB"},  // 1.0498: rounds down
      {KiB + 52, "1.1 KiB"},  // 1.0508: rounds up
      {126771 * 512ull, "61.9 MiB"},
      {MiB - 1, "1.0 MiB"},   // never "1024.0 KiB"
      {32 * MiB, "32.0 MiB"},
      {4 * GiB, "4.0 GiB"},
      {3 * TiB / 2, "1.5 TiB"},
      {1024 * TiB, "1024.0 TiB"},  // no unit beyond TiB
      {~std::uint64_t{0}, "16777216.0 TiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace kallowen
