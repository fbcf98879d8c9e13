// SPDX-License-Identifier: GPL-3.0-or-later
// The volume operations on regular files standing in for volumes: the same
// code path as a block device, on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/capacity.h"
#include "core/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/progress_recorder.h"
#include "tests/volume/status_printer.h"
#include "volume/drive_ops.h"

namespace kallowen {
namespace {

using testing::FatxImage;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so that they compare with a vector and stay the same when the image
// changes later.
Bytes Held(const WorkingImage& image) { return {image.Bytes().begin(), image.Bytes().end()}; }

// The characters of a literal, an embedded zero byte included.
template <std::size_t N>
Bytes Text(const char (&text)[N]) {
  // N counts the literal's terminating zero, which is left off: "\0FATX" has N = 6 and gives five
  // bytes. The length comes from the type, so a leading zero does not end the text.
  return Bytes(text, text + N - 1);
}

// GoogleTest makes a new fixture for each test, so no volume file or image content passes from one
// test to the next.
class DriveOpsOnFiles : public ::testing::Test {
 protected:
  testing::TempDir dir;
  WorkingImage image;

  // Something in the working image that a fill must replace.
  void HoldSomething() {
    WriteFileBytes(dir.File("held.img"), PatternBytes(HeadSize, 3));
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    ASSERT_TRUE(LoadImageFile(image, dir.File("held.img")).ok());
  }
};

TEST_F(DriveOpsOnFiles, ProbeReadsFourBytesAndComparesThemWithFatxExactly) {
  const struct {
    const char* what;
    Bytes content;
    bool isFatx;
    Status status;
    // Bytes left in the image by the probe: four at most, fewer when the volume is shorter. A
    // short read is still Status::Ok, so "FAT" holds 3 and an empty file 0.
    std::int32_t held;
  } cases[] = {
      {"a FATX volume", FatxImage(2 * HeadSize), true, Status::Ok, 4},
      {"FATX and nothing else", Text("FATX"), true, Status::Ok, 4},
      {"FATx", Text("FATxFATX"), false, Status::Ok, 4},
      {"fATX", Text("fATX"), false, Status::Ok, 4},
      {"shifted by one", Text("\0FATX"), false, Status::Ok, 4},
      {"three bytes", Text("FAT"), false, Status::Ok, 3},
      {"empty", {}, false, Status::Ok, 0},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir.File("volume.img"), c.content);
    // Refilled for every case, so that bytes left by the case before cannot pass for the ones just
    // read.
    HoldSomething();
    const ProbeResult probe = ProbeDrive(image, dir.File("volume.img"), SystemAccess());
    EXPECT_EQ(probe.isFatx, c.isFatx) << c.what;
    EXPECT_EQ(probe.outcome.status, c.status) << c.what;
    EXPECT_EQ(probe.sizeBytes, c.content.size()) << c.what;  // from the same open
    EXPECT_EQ(image.ImageSize(), c.held) << c.what;
    const std::size_t held = static_cast<std::size_t>(c.held);
    EXPECT_EQ(Held(image), Bytes(c.content.begin(), c.content.begin() + std::min(held, c.content.size())))
        << c.what;
  }
}

TEST_F(DriveOpsOnFiles, AVolumeThatCannotBeOpenedIsNoFatxAndLeavesTheImageEmpty) {
  HoldSomething();
  const ProbeResult probe = ProbeDrive(image, dir.File("missing"), SystemAccess());
  EXPECT_FALSE(probe.isFatx);
  EXPECT_EQ(probe.outcome.status, Status::OpenFailed);
  // The old content must go although nothing could be read; otherwise the image would still show
  // the bytes of an earlier file.
  EXPECT_TRUE(image.IsEmpty());
}

TEST_F(DriveOpsOnFiles, ReadDriveHoldsWhatWasThereFromTheOffset) {
  const Bytes volume = PatternBytes(100);
  WriteFileBytes(dir.File("volume.img"), volume);
  const struct {
    std::uint64_t offset, count;
    // A range past the end is cut, not refused: offset 90 with count 20 on 100 bytes gives bytes
    // 90 to 99. Offsets 100 and 500 succeed too and leave an empty image.
    std::size_t from, to;  // the volume bytes expected in the image
  } cases[] = {{0, 4, 0, 4}, {10, 20, 10, 30}, {90, 20, 90, 100}, {100, 4, 100, 100}, {500, 4, 100, 100}};
  for (const auto& c : cases) {
    HoldSomething();
    EXPECT_TRUE(ReadDrive(image, dir.File("volume.img"), SystemAccess(), c.offset, c.count).ok()) << c.offset;
    EXPECT_EQ(Held(image), Bytes(volume.begin() + c.from, volume.begin() + c.to)) << c.offset;
  }
}

TEST_F(DriveOpsOnFiles, StickWriteLaysOutEachCapacityAndKeepsTheBytesBeyond) {
  // The five odd bytes make the length no multiple of HeadSize, so a lost or rounded tail would
  // show.
  const Bytes source = FatxImage(3 * HeadSize + 5);
  WriteFileBytes(dir.File("source.img"), source);
  for (StickCapacity capacity : kStickCapacities) {
    // Must be longer than the source and the largest gap together, or the copies into `expected`
    // below would run past its end.
    const Bytes old = PatternBytes(16 * HeadSize, 5);
    WriteFileBytes(dir.File("volume.img"), old);
    // The probe comes first because it replaces the working image with the four bytes it read;
    // probing after the load would lose the source. Its medium is what WriteStick compares with
    // the volume it opens.
    const ProbeResult probe = ProbeDrive(image, dir.File("volume.img"), SystemAccess());
    ASSERT_TRUE(probe.outcome.ok());
    ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());

    ASSERT_TRUE(WriteStick(image, dir.File("volume.img"), SystemAccess(), probe.medium, capacity).ok())
        << Megabytes(capacity);

    // Expected layout: the source's first HeadSize bytes, `gap` zeros, then the rest of the
    // source. That ends at 3 * HeadSize + 5 + gap, and the old pattern must survive from there on.
    const std::uint64_t gap = GapSize(capacity);
    Bytes expected = old;
    std::copy(source.begin(), source.begin() + HeadSize, expected.begin());
    std::fill_n(expected.begin() + HeadSize, gap, 0);
    std::copy(source.begin() + HeadSize, source.end(), expected.begin() + static_cast<std::ptrdiff_t>(HeadSize + gap));
    EXPECT_EQ(ReadFileBytes(dir.File("volume.img")), expected) << Megabytes(capacity);
    EXPECT_EQ(Held(image), source) << "the working image is left as it was";
  }
}

TEST_F(DriveOpsOnFiles, StickWriteRightAfterAProbeIsRefusedAndWritesNothing) {
  const Bytes old = FatxImage(4 * HeadSize);
  WriteFileBytes(dir.File("volume.img"), old);
  const ProbeResult probe = ProbeDrive(image, dir.File("volume.img"), SystemAccess());
  ASSERT_TRUE(probe.isFatx);

  // The medium is the one just probed, so the refusal is due to the image: the probe's four bytes
  // do not count as an image to write, even when they read FATX.
  EXPECT_EQ(WriteStick(image, dir.File("volume.img"), SystemAccess(), probe.medium, StickCapacity::Mb64).status,
            Status::NoImage);
  EXPECT_EQ(ReadFileBytes(dir.File("volume.img")), old);
}

// The engine tells how far each step is, to the last byte, and begins and
// ends every step it begins, failure included.
TEST_F(DriveOpsOnFiles, WriteAndDumpTellTheirProgressToTheEnd) {
  // Two and a half runs and 77 bytes, so the work does not end on a run boundary and the last,
  // partial piece must be reported too.
  const std::size_t imageBytes = (kStickRunBytes * 5) / 2 + 77;  // several runs and pieces
  WriteFileBytes(dir.File("source.img"), FatxImage(imageBytes));
  WriteFileBytes(dir.File("volume.img"), FatxImage(HeadSize));
  const ProbeResult probe = ProbeDrive(image, dir.File("volume.img"), SystemAccess());
  ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());

  testing::ProgressRecorder written;
  ASSERT_TRUE(
      WriteStick(image, dir.File("volume.img"), SystemAccess(), probe.medium, StickCapacity::Mb64, &written).ok());
  EXPECT_EQ(written.steps, std::vector<ProgressStep>{ProgressStep::Writing});
  // The zeros of the gap count as work as well, so the total is larger than the image.
  EXPECT_EQ(written.total, imageBytes + GapSize(StickCapacity::Mb64));
  EXPECT_EQ(written.last, written.total);
  EXPECT_TRUE(written.ended);
  EXPECT_FALSE(written.backwards);

  testing::ProgressRecorder dumped;
  // Asks for `imageBytes` instead of the default dump size. The volume file began with only
  // HeadSize bytes; the write above made it long enough to supply them all.
  ASSERT_TRUE(DumpDrive(image, dir.File("volume.img"), SystemAccess(), dir.File("dump.img"), imageBytes, &dumped).ok());
  EXPECT_EQ(dumped.steps, std::vector<ProgressStep>{ProgressStep::Reading});
  EXPECT_EQ(dumped.last, imageBytes);
  EXPECT_TRUE(dumped.ended);
  EXPECT_FALSE(dumped.backwards);

  testing::ProgressRecorder refused;  // another medium: the step never begins
  // A default MediumId differs from the probed one, and the refusal comes before any progress is
  // reported.
  EXPECT_EQ(WriteStick(image, dir.File("volume.img"), SystemAccess(), MediumId{}, StickCapacity::Mb64, &refused).status,
            Status::MediumChanged);
  EXPECT_TRUE(refused.steps.empty());
}

TEST_F(DriveOpsOnFiles, DumpCopiesTheFirst131072BytesIntoAFile) {
  const struct {
    const char* what;
    std::size_t volumeBytes, dumped;
  } cases[] = {
      {"a longer volume", 3 * DumpSize, DumpSize},
      {"exactly the dump size", DumpSize, DumpSize},
      {"a shorter volume gives what it has", 5 * HeadSize + 1, 5 * HeadSize + 1},
  };
  // The same dump file is used again for each case. The last dump is shorter than the one before,
  // so the comparison also shows that the old file's tail is gone.
  for (const auto& c : cases) {
    const Bytes volume = FatxImage(c.volumeBytes);
    WriteFileBytes(dir.File("volume.img"), volume);
    ASSERT_TRUE(DumpDrive(image, dir.File("volume.img"), SystemAccess(), dir.File("dump.img")).ok()) << c.what;
    const Bytes dump = ReadFileBytes(dir.File("dump.img"));
    EXPECT_EQ(dump, Bytes(volume.begin(), volume.begin() + static_cast<std::ptrdiff_t>(c.dumped))) << c.what;
    // The dump passes through the working image, which afterwards holds the same bytes as the file
    // and no longer what it held before.
    EXPECT_EQ(Held(image), dump) << c.what;
  }
}

}  // namespace
}  // namespace kallowen
