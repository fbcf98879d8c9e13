// SPDX-License-Identifier: GPL-3.0-or-later
// The check through a block device: a loop device over a sparse stick file.
// Needs root; skipped with the reason elsewhere.
#include <gtest/gtest.h>

#include "core/capacity.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "volume/fatx_volume_check.h"

namespace kallowen {
namespace {

constexpr std::uint64_t kStickBytes = 64u << 20;

TEST(FatxCheckLoop, ReadsTheLayoutAndTheTreeFromABlockDevice) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> volume = testing::StandardVolume().Bytes();
  testing::WriteMedium(dir.File("right"), volume, GapSize(StickCapacity::Mb64), kStickBytes);
  testing::WriteMedium(dir.File("wrong"), volume, GapSize(StickCapacity::Mb256), kStickBytes);

  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("right"));
  FatxCheckResult result = CheckVolume(loop->path(), SystemAccess());
  ASSERT_TRUE(result.outcome.ok());
  EXPECT_EQ(result.mediumBytes, kStickBytes);  // the device's size, not a file's
  EXPECT_TRUE(result.Consistent());
  EXPECT_TRUE(result.SuitsMedium());
  EXPECT_EQ(result.files, 5u);
  EXPECT_EQ(result.freeClusters, 4095u - 11u);

  ASSERT_TRUE(loop->Reattach(dir.File("wrong")));
  result = CheckVolume(loop->path(), SystemAccess());
  ASSERT_TRUE(result.outcome.ok());
  EXPECT_TRUE(result.Consistent());
  EXPECT_FALSE(result.SuitsMedium());
  EXPECT_EQ(result.carried, StickCapacity::Mb256);
  EXPECT_EQ(result.needed, StickCapacity::Mb64);
}

}  // namespace
}  // namespace kallowen
