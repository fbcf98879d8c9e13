// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's session: one open of the medium per operation, a change refused on
// a damaged volume, and the check at the end reading what the change left.
#include "volume/unit_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/volume/fake_opener.h"

namespace kallowen::testing {
namespace {

constexpr std::uint64_t kUnitBytes = 8u << 20;

int Opens(const CountingOpener& opener) {
  int total = 0;
  for (const auto& [access, count] : opener.calls) total += count;
  return total;
}

class UnitSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::resize_file(WithFile(image), kUnitBytes);
    UnitSession unit(opener.Context());
    ASSERT_TRUE(unit.OpenMedium(image, VolumeMedium::Access::Change).ok());
    ASSERT_TRUE(FormatFatx(unit.Medium()).ok());
    ASSERT_TRUE(unit.Close().ok());
    opener.calls.clear();
  }

  static const std::string& WithFile(const std::string& path) {
    WriteFileBytes(path, {});
    return path;
  }

  TempDir dir;
  const std::string image = dir.File("unit.img");
  CountingOpener opener;
};

TEST_F(UnitSessionTest, AChangeOpensTheMediumOnceAndItsCheckSeesTheChange) {
  {
    UnitSession unit(opener.Context());
    ASSERT_TRUE(unit.Open(image, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(unit.Volume().MakeFolder("/4d530004", {}).ok());
    ASSERT_TRUE(unit.Volume().MakeFolder("/4d530004/save", {}).ok());
    FatxCheckResult check;
    ASSERT_TRUE(unit.FinishAndCheck(check).ok());
    EXPECT_TRUE(check.Consistent());
    EXPECT_EQ(check.folders, 2u) << "the check reads what the change wrote";
  }
  EXPECT_EQ(Opens(opener), 1);
  EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 1);

  // A reading session opens shared, once, and sees the same.
  UnitSession reading(opener.Context());
  ASSERT_TRUE(reading.Open(image, FatxVolume::Mode::Read).ok());
  FatxEntry entry;
  EXPECT_TRUE(reading.Volume().Stat("/4d530004/save", entry).ok());
  EXPECT_EQ(Opens(opener), 2);
  EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 1);
}

TEST_F(UnitSessionTest, OpenFailuresComeFromTheMediumOrTheVolumeAndWriteNothing) {
  {
    UnitSession unit(opener.Context());
    ASSERT_TRUE(unit.Open(image, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(unit.Volume().MakeFolder("/a", {}).ok());
    ASSERT_TRUE(unit.Close().ok());
  }
  // The folder's cluster (2, the first after the root's) marked free: damage, so no change.
  std::vector<std::uint8_t> damaged = ReadFileBytes(image);
  damaged[4096 + 2 * 2] = 0;
  damaged[4096 + 2 * 2 + 1] = 0;
  WriteFileBytes(image, damaged);
  const struct {
    std::string path;
    FatxVolume::Mode mode;
    Status status;
  } cases[] = {
      {image, FatxVolume::Mode::Change, Status::DamagedNotChanged},
      {dir.File("missing.img"), FatxVolume::Mode::Read, Status::OpenFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    UnitSession unit(opener.Context());
    EXPECT_EQ(unit.Open(c.path, c.mode).status, c.status);
  }
  EXPECT_TRUE(ReadFileBytes(image) == damaged);
  // Read mode opens it all the same: reading harms nothing.
  UnitSession reading(opener.Context());
  EXPECT_TRUE(reading.Open(image, FatxVolume::Mode::Read).ok());
}

}  // namespace
}  // namespace kallowen::testing
