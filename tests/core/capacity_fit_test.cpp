// SPDX-License-Identifier: GPL-3.0-or-later
// Which layout suits a stick of a given size.
#include <gtest/gtest.h>

#include "core/capacity_fit.h"

namespace kallowen {
namespace {

TEST(CapacityRule, TheTableADeviceNeedsPicksTheCapacity) {
  constexpr std::uint64_t MiB = 1 << 20;
  const struct {
    std::uint64_t deviceBytes;
    std::optional<StickCapacity> suits;
  } cases[] = {
      {0, std::nullopt},
      {16383, std::nullopt},  // not one whole cluster: no table at all
      {8 * MiB, StickCapacity::Mb32},  // the console's own memory unit
      {32 * MiB, StickCapacity::Mb32},
      {32 * MiB + 16383, StickCapacity::Mb32},  // a cluster's part holds no entry
      {32 * MiB + 16384, StickCapacity::Mb64},
      {61 * MiB, StickCapacity::Mb64},
      {64 * MiB, StickCapacity::Mb64},
      {64 * MiB + 16384, std::nullopt},  // 8194 bytes round up to 12288: no layout carries that
      {96 * MiB + 16384, StickCapacity::Mb128},
      {128 * MiB, StickCapacity::Mb128},
      {128 * MiB + 16384, std::nullopt},
      {224 * MiB + 16384, StickCapacity::Mb256},
      {256 * MiB, StickCapacity::Mb256},
      {256 * MiB + 16384, std::nullopt},
      {std::uint64_t{1} << 30, std::nullopt},  // 65536 clusters: a 32-bit table of 262144 bytes
      {std::uint64_t{1} << 40, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CapacitySuiting(c.deviceBytes), c.suits) << c.deviceBytes;
  }
}

}  // namespace
}  // namespace kallowen
