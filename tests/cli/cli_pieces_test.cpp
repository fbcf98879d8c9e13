// The capacity rule and the read-back comparison, below the command line.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/capacity_fit.h"
#include "cli/verify.h"
#include "core/image_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"

namespace kallowen {

// GoogleTest finds this overload through the argument's namespace, so it stands outside the
// unnamed namespace below. Failed comparisons then show megabytes instead of raw bytes.
void PrintTo(StickCapacity capacity, std::ostream* os) { *os << Megabytes(capacity) << " MB"; }

namespace {

using namespace kallowen::testing;

// The expected rows follow from two table bytes per 16 KiB cluster, with a started cluster counted
// whole and the table rounded up to 4096-byte pages. 32 MiB gives 2048 clusters and exactly 4096
// bytes; one byte more gives 4098, so 8192. 96 MiB + 1 needs 12290 bytes, which rounds to 16384,
// the 128 MB layout's table.
TEST(CapacityRule, TheTableADeviceNeedsPicksTheCapacity) {
  constexpr std::uint64_t MiB = 1 << 20;
  const struct {
    std::uint64_t deviceBytes;
    std::optional<StickCapacity> suits;
  } cases[] = {
      {0, std::nullopt},
      {1, StickCapacity::Mb32},  // a table page is the least there is
      {32 * MiB, StickCapacity::Mb32},
      {32 * MiB + 1, StickCapacity::Mb64},
      {61 * MiB, StickCapacity::Mb64},
      {64 * MiB, StickCapacity::Mb64},
      {64 * MiB + 16384, std::nullopt},  // 8194 bytes round up to 12288: no layout carries that
      {96 * MiB + 1, StickCapacity::Mb128},
      {128 * MiB, StickCapacity::Mb128},
      {128 * MiB + 1, std::nullopt},
      {224 * MiB + 1, StickCapacity::Mb256},
      {256 * MiB, StickCapacity::Mb256},
      {256 * MiB + 1, std::nullopt},
      {std::uint64_t{1} << 40, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::CapacitySuiting(c.deviceBytes), c.suits) << c.deviceBytes;
  }
}

// ASSERT_TRUE returns without a value and so cannot stand in a function that returns an image; a
// failed load is recorded and the test runs on.
WorkingImage Loaded(const std::string& path) {
  WorkingImage image;
  EXPECT_TRUE(LoadImageFile(image, path).ok());
  return image;
}

TEST(ReadBack, FindsTheFirstDifferenceOrTheEnd) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(5 * (1 << 20) + 77));  // more than one written piece
  const WorkingImage image = Loaded(dir.File("in.img"));
  const std::uint64_t gap = 12288;
  const std::uint64_t expanded = static_cast<std::uint64_t>(image.ImageSize()) + gap;
  cli::ProgressMeter silent(false, "", expanded);

  ASSERT_TRUE(WriteImage(image, dir.File("stick"), WriteMode::Create, gap).ok());
  cli::VerifyResult result = cli::VerifyExpandedLayout(image, gap, dir.File("stick"), silent);
  EXPECT_TRUE(result.outcome.ok());
  EXPECT_TRUE(result.matches);

  for (const std::uint64_t at : {std::uint64_t{5}, std::uint64_t{8192 + 100}, expanded - 1}) {
    // Written afresh each round: the flip at 5 would otherwise still be there and be reported in
    // place of the later offsets.
    ASSERT_TRUE(WriteImage(image, dir.File("stick"), WriteMode::Create, gap).ok());
    // XOR with a nonzero mask changes the byte whatever it held, so a difference is certain.
    const std::uint8_t flipped = static_cast<std::uint8_t>(ReadRange(dir.File("stick"), at, 1)[0] ^ 0x40);
    WriteRange(dir.File("stick"), at, {flipped});
    result = cli::VerifyExpandedLayout(image, gap, dir.File("stick"), silent);
    // The outcome tells whether the reading worked, matches whether the bytes agree; a difference
    // is no read error.
    EXPECT_TRUE(result.outcome.ok());
    EXPECT_FALSE(result.matches);
    EXPECT_EQ(result.firstDifference, at);
  }

  // The cut also takes off the last flipped byte, so the file agrees up to its end and the first
  // missing offset is the difference.
  std::filesystem::resize_file(dir.File("stick"), expanded - 1000);
  result = cli::VerifyExpandedLayout(image, gap, dir.File("stick"), silent);
  EXPECT_FALSE(result.matches);
  EXPECT_EQ(result.firstDifference, expanded - 1000);

  result = cli::VerifyExpandedLayout(image, gap, dir.File("none"), silent);
  EXPECT_EQ(result.outcome.status, Status::OpenFailed);
}

// The device's page cache still holds what was written through it (someone
// keeps the device open, so the last close does not drop the cache); the file
// behind it has changed since. Only a read past the cache sees the change.
TEST(ReadBack, ReadsTheDeviceNotItsCache) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(1 << 20));
  const WorkingImage image = Loaded(dir.File("in.img"));
  MakeDeviceFile(dir.File("backing"), 4 << 20, {});
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("backing"));

  // Opened before the write and closed only after the comparison, so that WriteImage's own close
  // is not the last one.
  const int holder = open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(WriteImage(image, loop->path(), WriteMode::Update, 0).ok());
  const std::uint8_t changed = static_cast<std::uint8_t>(image.ImageBuffer()[300000] ^ 1);
  // Written to the backing file, not through the loop device, so the device's cached page keeps
  // the old byte.
  WriteRange(dir.File("backing"), 300000, {changed});
  // An ordinary read must still give the old byte. Without this check the test could pass with
  // nothing cached and prove nothing.
  ASSERT_EQ(ReadRange(loop->path(), 300000, 1)[0], image.ImageBuffer()[300000]) << "not cached";

  cli::ProgressMeter silent(false, "", 0);
  const cli::VerifyResult result = cli::VerifyExpandedLayout(image, 0, loop->path(), silent);
  ASSERT_TRUE(result.outcome.ok());
  EXPECT_FALSE(result.matches);
  EXPECT_EQ(result.firstDifference, 300000u);
  close(holder);
}

}  // namespace
}  // namespace kallowen
