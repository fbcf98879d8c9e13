// SPDX-License-Identifier: GPL-3.0-or-later
// An open file's handle: its entry and its chain read once, then reads at any
// offset straight from its clusters, a chain in pieces among them.
#include <gtest/gtest.h>

#include <vector>

#include "core/fatx/fatx_file.h"
#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::MemoryByteMedium;
using testing::PatternBytes;

const FatxFileInfo kInfo{kFatxArchive, FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}))};

TEST(FatxFileTest, ReadsAtAnyOffsetFromItsChainInPieces) {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 1));
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  // A gap left by a removed file, so the next file's chain comes in two pieces.
  ASSERT_TRUE(testing::PutBytes(volume, "/gap", PatternBytes(16384, 1), kInfo).ok());
  ASSERT_TRUE(testing::PutBytes(volume, "/after", PatternBytes(100, 2), kInfo).ok());
  ASSERT_TRUE(volume.Remove("/gap", false).ok());
  const std::vector<std::uint8_t> content = PatternBytes(3 * 16384 + 77, 3);
  ASSERT_TRUE(testing::PutBytes(volume, "/f", content, kInfo).ok());

  FatxFile file;
  ASSERT_TRUE(file.Open(volume, "/F").ok());  // names match regardless of case
  EXPECT_EQ(file.Entry().sizeBytes, content.size());
  const struct {
    std::uint64_t offset;
    std::size_t count;
    std::size_t expected;
  } reads[] = {
      {0, 10, 10},                          // the first cluster
      {16380, 10, 10},                      // across the gap between the chain's pieces
      {16384 * 2 - 1, 16386, 16386},        // three clusters touched
      {content.size() - 5, 100, 5},         // cut short at the end
      {content.size(), 10, 0},              // at the end
      {content.size() + 1000, 10, 0},       // past it
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.offset);
    std::vector<std::uint8_t> into(r.count);
    std::uint64_t got = 99;
    ASSERT_TRUE(file.ReadAt(r.offset, into, got).ok());
    ASSERT_EQ(got, r.expected);
    EXPECT_TRUE(std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got),
                           content.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(r.offset, content.size()))));
  }
}

TEST(FatxFileTest, OpensFilesOnly) {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 1));
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  ASSERT_TRUE(volume.MakeFolder("/dir", kInfo.times).ok());
  ASSERT_TRUE(testing::PutBytes(volume, "/empty", {}, kInfo).ok());
  FatxFile file;
  EXPECT_EQ(file.Open(volume, "/dir").status, Status::IsAFolder);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Open(volume, "/missing").status, Status::NotFound);
  ASSERT_TRUE(file.Open(volume, "/empty").ok());
  std::vector<std::uint8_t> into(4);
  std::uint64_t got = 1;
  EXPECT_TRUE(file.ReadAt(0, into, got).ok());
  EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace kallowen
