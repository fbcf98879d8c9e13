// SPDX-License-Identifier: GPL-3.0-or-later
// A copy's plan counts the free clusters it needs as each of its batches
// will (FatxVolume::GrowthFor, ClustersFor): a plan never refuses what the
// batches would write, nor passes what they would refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/saves/copy_plan.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/text.h"

namespace kallowen {
namespace {

using testing::MemoryByteMedium;

const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d", i);
  return name;
}

// A save's folder grown to two clusters and emptied again (its slots
// deleted), on a unit with `freeLeft` clusters free: `count` empty files
// planned into it, then put as one batch.
TEST(CopyPlan, CountsAFoldersGrowthAsItsBatchWill) {
  const struct {
    const char* what;
    std::uint32_t freeLeft;
    int count;
    Status expected;
  } cases[] = {
      {"the deleted slots of its second cluster take them: nothing to grow", 0, 257, Status::Ok},
      {"past its two clusters it grows by one, and none is free", 0, 513, Status::VolumeFull},
      {"past its two clusters it grows by the one free", 1, 513, Status::Ok},
  };
  for (const auto& c : cases) {
    MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 5));
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(volume.MakeFolder("/4d530004", kTimes).ok());
    ASSERT_TRUE(volume.MakeFolder("/4d530004/S", kTimes).ok());
    std::vector<FatxNewEntry> grown;
    for (int i = 0; i < 300; ++i) grown.push_back({.name = "old" + Name(i), .info = {kFatxArchive, kTimes}});
    const FatxOpenContent none = [](std::size_t, std::unique_ptr<ByteSource>& content) {
      content = std::make_unique<testing::MemorySource>(std::vector<std::uint8_t>{});
      return Outcome::Success();
    };
    ASSERT_TRUE(volume.PutEntries("/4d530004/S", grown, none).ok());
    for (const FatxNewEntry& entry : grown) ASSERT_TRUE(volume.Remove("/4d530004/S/" + entry.name, false).ok());
    const std::uint64_t filler = volume.FreeBytes() - std::uint64_t{c.freeLeft} * volume.Geometry().clusterBytes;
    ASSERT_TRUE(testing::PutBytes(volume, "/filler", std::vector<std::uint8_t>(static_cast<std::size_t>(filler), 1), {kFatxArchive, kTimes}, false)
                    .ok());
    ASSERT_EQ(volume.FreeClusters(), c.freeLeft);

    std::vector<CopyItem> items;
    std::vector<FatxNewEntry> batch;
    for (int i = 0; i < c.count; ++i) {
      CopyItem item;
      item.volumePath = "/4d530004/S/" + Name(i);
      item.where = item.volumePath;
      items.push_back(item);
      batch.push_back({.name = Name(i), .info = {kFatxArchive, kTimes}});
    }
    EXPECT_EQ(PlanCopy(volume, items, false, CopyOrder::FoldersFirst).status, c.expected) << c.what;
    EXPECT_EQ(volume.PutEntries("/4d530004/S", batch, none).status, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kallowen
