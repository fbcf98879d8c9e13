// SPDX-License-Identifier: GPL-3.0-or-later
// The read-back of a stick write, on files standing in for sticks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/fake_opener.h"
#include "tests/volume/progress_recorder.h"
#include "tests/volume/status_printer.h"
#include "volume/verify_stick.h"

namespace kallowen {
namespace {

using namespace kallowen::testing;

// Uses EXPECT because GoogleTest's ASSERT macros cannot return from a function that yields a
// value. After a failed load the test therefore carries on with this image.
WorkingImage Loaded(const std::string& path) {
  WorkingImage image;
  EXPECT_TRUE(LoadImageFile(image, path).ok());
  return image;
}

// Flipping one bit guarantees a different byte whatever was there: 0x00 becomes 0x40, and 0x40
// becomes 0x00. Opening for both reading and writing keeps the rest of the file.
void FlipByte(const std::string& path, std::uint64_t at) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(at));
  const char byte = static_cast<char>(file.get() ^ 0x40);
  // Reading moved the file position on to `at + 1`, and a file stream needs a seek between a read
  // and a write.
  file.seekp(static_cast<std::streamoff>(at));
  file.put(byte);
}

TEST(ReadBack, FindsTheFirstDifferenceOrTheEnd) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(5 * (1 << 20) + 77));  // more than one written piece
  const WorkingImage image = Loaded(dir.File("in.img"));
  const StickCapacity capacity = StickCapacity::Mb128;
  const std::uint64_t gap = GapSize(capacity);
  const std::uint64_t expanded = static_cast<std::uint64_t>(image.ImageSize()) + gap;
  ProgressRecorder progress;

  ASSERT_TRUE(WriteImage(image, dir.File("stick"), gap).ok());
  VerifyResult result = VerifyStick(image, dir.File("stick"), SystemAccess(), capacity, &progress);
  EXPECT_TRUE(result.outcome.ok());
  EXPECT_TRUE(result.matches);
  EXPECT_EQ(progress.steps, (std::vector<ProgressStep>{ProgressStep::ReadingBack}));
  EXPECT_EQ(progress.total, expanded);
  EXPECT_EQ(progress.last, expanded);
  EXPECT_TRUE(progress.ended);

  for (const std::uint64_t at : {std::uint64_t{5}, std::uint64_t{8192 + 100}, expanded - 1}) {
    // Written afresh each round; otherwise the byte flipped at 5 would remain the first difference
    // for the later offsets.
    ASSERT_TRUE(WriteImage(image, dir.File("stick"), gap).ok());
    FlipByte(dir.File("stick"), at);
    result = VerifyStick(image, dir.File("stick"), SystemAccess(), capacity);
    EXPECT_TRUE(result.outcome.ok());
    EXPECT_FALSE(result.matches);
    EXPECT_EQ(result.firstDifference, at);
  }

  // The last round left its flipped byte at `expanded - 1`, but the cut removes it along with the
  // tail. What remains matches, so the first difference is the new end.
  std::filesystem::resize_file(dir.File("stick"), expanded - 1000);
  result = VerifyStick(image, dir.File("stick"), SystemAccess(), capacity);
  EXPECT_FALSE(result.matches);
  EXPECT_EQ(result.firstDifference, expanded - 1000);

  result = VerifyStick(image, dir.File("none"), SystemAccess(), capacity);
  EXPECT_EQ(result.outcome.status, Status::OpenFailed);
}

TEST(ReadBack, ReadsPastTheCacheThroughTheOpener) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(3 * HeadSize));
  const WorkingImage image = Loaded(dir.File("in.img"));
  // The gap of 0 has to agree with the capacity given to VerifyStick below.
  ASSERT_TRUE(WriteImage(image, dir.File("stick"), 0).ok());
  CountingOpener opener;

  EXPECT_TRUE(VerifyStick(image, dir.File("stick"), opener.Context(), StickCapacity::Mb32).matches);
  // Comparing the whole map also catches an extra open with any other access.
  EXPECT_EQ(opener.calls, (std::map<RawVolume::Access, int>{{RawVolume::Access::UncachedRead, 1}}));
}

}  // namespace
}  // namespace kallowen
