// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatx/ordered_write.h"
#include "core/fatx/table.h"

namespace kallowen {
namespace {

constexpr std::uint64_t kMediumBytes = 32u << 20;
const FatxGeometry kGeometry = FatxGeometryFor(kMediumBytes);

// A medium in memory that logs what reaches it: "data", "table", "folder" by
// the region written, and "flush".
class LoggingMedium final : public ByteMedium {
 public:
  LoggingMedium() : bytes_(kMediumBytes, 0) {}
  std::uint64_t SizeBytes() const override { return bytes_.size(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return Outcome::Success();
  }
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    log.push_back(offset < kGeometry.DataOffset() ? "table" : offset >= folderFrom ? "folder" : "data");
    return Outcome::Success();
  }
  Outcome Flush() override {
    log.emplace_back("flush");
    return Outcome::Success();
  }

  std::uint64_t folderFrom = kGeometry.ClusterOffset(100);  // clusters from 100 on hold folders here
  std::vector<std::string> log;

 private:
  std::vector<std::uint8_t> bytes_;
};

const std::vector<std::uint8_t> kCluster(kStickClusterBytes, 0xAB);
const std::vector<std::uint8_t> kPiece(kFatxSectorBytes, 0x01);

TEST(FatxOrderedWrite, StepsReachTheMediumInTheirOrderWhateverOrderTheyWereStagedIn) {
  LoggingMedium medium;
  FatxTable table;
  ASSERT_TRUE(table.Read(medium, kGeometry).ok());
  table.SetChain({5});
  table.SetChain({100});
  ASSERT_TRUE(table.WriteBack(medium).ok());
  medium.log.clear();

  FatxOrderedWrite write(medium, kGeometry, table);
  write.Free({5});                                              // a removed file's chain
  write.Directory(kGeometry.ClusterOffset(100), kPiece);        // the new entry
  write.Relink(100, 101);                                       // the folder grown
  write.NewChain({3, 4});                                       // the new file's chain
  ASSERT_TRUE(write.Data(3, std::span(kCluster)).ok());         // its data
  ASSERT_TRUE(write.Data(101, std::vector<std::uint8_t>(kStickClusterBytes, 0)).ok());  // the folder's new cluster
  write.NewChain({101});
  ASSERT_TRUE(write.Commit().ok());

  const std::vector<std::string> expected{"data", "folder", "table", "flush", "table", "flush",
                                          "folder", "flush", "table", "flush"};
  EXPECT_EQ(medium.log, expected);
  const FatxEntryValues values = table.Values();
  EXPECT_EQ(table.At(3), 4u);
  EXPECT_EQ(table.At(4), values.endOfChain);
  EXPECT_EQ(table.At(100), 101u);
  EXPECT_EQ(table.At(101), values.endOfChain);
  EXPECT_EQ(table.At(5), values.free);

  // Committed: nothing is left staged.
  medium.log.clear();
  ASSERT_TRUE(write.Commit().ok());
  EXPECT_TRUE(medium.log.empty());
}

// Several new files of one folder: all data and all chains, one flush; one
// piece of the folder holding both entries, one flush.
TEST(FatxOrderedWrite, NewFilesOfOneFolderShareEachStep) {
  LoggingMedium medium;
  FatxTable table;
  ASSERT_TRUE(table.Read(medium, kGeometry).ok());
  FatxOrderedWrite write(medium, kGeometry, table);
  for (const std::uint32_t cluster : {7u, 9u}) {
    ASSERT_TRUE(write.Data(cluster, std::span(kCluster)).ok());
    write.NewChain({cluster});
    write.Directory(kGeometry.ClusterOffset(100), kPiece);
  }
  ASSERT_TRUE(write.Commit().ok());
  const std::vector<std::string> expected{"data", "data", "table", "flush", "folder", "flush"};
  EXPECT_EQ(medium.log, expected);

  // A piece that must land first is flushed on its own.
  medium.log.clear();
  write.Directory(kGeometry.ClusterOffset(100) + kFatxSectorBytes, kPiece);
  write.SeparateDirectoryWrites();
  write.Directory(kGeometry.ClusterOffset(100), kPiece);
  ASSERT_TRUE(write.Commit().ok());
  EXPECT_EQ(medium.log, (std::vector<std::string>{"folder", "flush", "folder", "flush"}));
}

TEST(FatxTable, FollowNamesEveryChainThatLeavesTheVolumeLoopsOrEndsEarlyAsDamage) {
  LoggingMedium medium;
  FatxTable table;
  ASSERT_TRUE(table.Read(medium, kGeometry).ok());
  table.SetChain({2, 3, 4});
  table.Set(10, 11);  // 10 → 11 → 10 …
  table.Set(11, 10);
  table.Set(20, 0);   // into a free entry: cluster 0
  table.Set(30, kGeometry.lastCluster + 1);
  table.Set(40, table.Values().badCluster);

  struct Case {
    std::uint32_t first;
    std::uint32_t limit;
    bool ok;
    std::vector<std::uint32_t> chain;  // when ok
  };
  const Case cases[] = {
      {2, 0, true, {2, 3, 4}},  // to its end
      {2, 2, true, {2, 3}},     // as far as a file's size needs
      {2, 4, false, {}},        // ends before the size does
      {10, 0, false, {}},       // a loop
      {20, 0, false, {}},
      {30, 0, false, {}},
      {40, 0, false, {}},       // a bad cluster is no link
      {0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<std::uint32_t> chain;
    const Outcome outcome = table.Follow(c.first, c.limit, "/a", chain);
    EXPECT_EQ(outcome.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(chain, c.chain);
    } else {
      EXPECT_EQ(outcome.status, Status::VolumeDamaged);
      EXPECT_EQ(outcome.path, "/a");
    }
  }
}

TEST(FatxTable, TakeSearchesOnFromTheLastTakenAndWrapsAround) {
  LoggingMedium medium;
  FatxTable table;
  ASSERT_TRUE(table.Read(medium, kGeometry).ok());
  const std::uint32_t last = kGeometry.lastCluster;
  // Free: 1, 3 and the last cluster.
  for (std::uint32_t cluster = 1; cluster <= last; ++cluster) {
    if (cluster != 1 && cluster != 3 && cluster != last) table.Set(cluster, table.Values().endOfChain);
  }
  ASSERT_EQ(table.FreeClusters(), 3u);
  std::vector<std::uint32_t> taken;
  EXPECT_FALSE(table.Take(4, taken));
  EXPECT_TRUE(taken.empty());
  ASSERT_TRUE(table.Take(2, taken));
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{1, 3}));
  table.SetChain(taken);
  ASSERT_TRUE(table.Take(1, taken));
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{last}));
  table.Set(1, table.Values().free);
  ASSERT_TRUE(table.Take(1, taken));  // past the last cluster, on from 1
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{1}));
}

}  // namespace
}  // namespace kallowen
