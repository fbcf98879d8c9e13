// SPDX-License-Identifier: GPL-3.0-or-later
// The volume operations on real block devices: loop devices over files in the
// test's folder. Needs root; skipped with the reason elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "core/capacity.h"
#include "core/image_file.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"
#include "volume/drive_ops.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;
using testing::FatxImage;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// Each test gets its own folder and working image. A loop device attached in a test body is a
// local there, so it is detached before the fixture removes the folder holding its file.
class LoopVolume : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // The operations share this image: a probe leaves the bytes it read here, so a test that writes
  // must load its source after its last probe.
  WorkingImage image;

  // A volume file: `head` at offset 0, patterned bytes up to `bytes`.
  std::string VolumeFile(const std::string& name, const Bytes& head, std::size_t bytes) {
    // `bytes` must be at least the length of `head`, or the copy runs past the content; the 3-byte
    // case below just fits.
    Bytes content = PatternBytes(bytes, 5);
    std::copy(head.begin(), head.end(), content.begin());
    WriteFileBytes(dir.File(name), content);
    return dir.File(name);
  }

  // Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this helper, not the
  // test that called it.
  void LoadImage(const Bytes& source) {
    WriteFileBytes(dir.File("source.img"), source);
    ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());
  }
};

TEST_F(LoopVolume, ProbeOfABlockDeviceTellsFatxByItsFirstFourBytes) {
  const struct {
    const char* what;
    Bytes head;
    std::size_t volumeBytes;
    bool isFatx;
    // The image's size after the probe: the four signature bytes, whether or not they match, or 0
    // where the size cannot be told.
    std::int32_t held;
    Status status = Status::Ok;
  } cases[] = {
      {"FATX", {'F', 'A', 'T', 'X'}, 64 * 1024, true, 4},
      {"FATx", {'F', 'A', 'T', 'x'}, 64 * 1024, false, 4},
      // A loop device over a 3-byte file holds no whole sector: it says 0
      // bytes, as a drive without a medium does. Not a volume without FATX:
      // one whose size cannot be told.
      {"shorter than 4 bytes", {'F', 'A', 'T'}, 3, false, 0, Status::SizeUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = VolumeFile("volume.img", c.head, c.volumeBytes);
    KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, file);
    const ProbeResult probe = ProbeDrive(image, loop->path(), SystemAccess());
    EXPECT_EQ(probe.outcome.status, c.status);
    EXPECT_EQ(probe.isFatx, c.isFatx);
    EXPECT_EQ(image.ImageSize(), c.held);
    // The three-byte file has no size or medium to compare, so its case ends here.
    if (!probe.outcome.ok()) continue;
    EXPECT_EQ(probe.sizeBytes, c.volumeBytes);
    // Device and sequence together are what a later write is given to recognise the medium by.
    EXPECT_NE(probe.medium.device, 0u);
    EXPECT_NE(probe.medium.sequence, 0u) << "the disk sequence number is captured";
  }
}

TEST_F(LoopVolume, A64MbWriteChangesExactlyTheBytesOfTheLayout) {
  const std::size_t volumeBytes = 1 << 20;
  const std::string file = VolumeFile("volume.img", FatxImage(HeadSize), volumeBytes);
  const Bytes old = ReadFileBytes(file);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, file);
  const ProbeResult probe = ProbeDrive(image, loop->path(), SystemAccess());
  ASSERT_TRUE(probe.isFatx);
  // 1234 is 2 * 512 + 210, so the write ends inside a sector, and the rest of that sector has to
  // keep its old bytes.
  const Bytes source = FatxImage(5 * HeadSize + 1234);  // N, not a whole number of sectors
  LoadImage(source);

  // The capacity argument alone picks the layout here: the device is only 1 MiB, yet it takes the
  // 64 MB one.
  ASSERT_TRUE(WriteStick(image, loop->path(), SystemAccess(), probe.medium, StickCapacity::Mb64).ok());

  const std::size_t n = source.size();
  // Starting from the old contents, the head stays at 0, 4096 zero bytes follow it, and the
  // source's byte at HeadSize moves to HeadSize + 4096. The tail past N + 4096 remains the old
  // pattern.
  Bytes expected = old;
  std::copy(source.begin(), source.begin() + HeadSize, expected.begin());
  std::fill_n(expected.begin() + HeadSize, 4096, 0);
  std::copy(source.begin() + HeadSize, source.end(), expected.begin() + HeadSize + 4096);
  // Read from the backing file and not through the device, so the written bytes must have reached
  // the file by now.
  const Bytes now = ReadFileBytes(file);
  ASSERT_EQ(now.size(), volumeBytes);
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(n + 4096), expected.begin()))
      << "bytes 0 to N + 4095 hold the layout";
  EXPECT_TRUE(std::equal(now.begin() + static_cast<std::ptrdiff_t>(n + 4096), now.end(),
                         old.begin() + static_cast<std::ptrdiff_t>(n + 4096)))
      << "bytes from N + 4096 on are as they were";
}

TEST_F(LoopVolume, DumpOfAFatxDeviceIsItsFirst131072Bytes) {
  // Four times the dump's length, so the dump ends at its own limit and not at the end of the
  // device.
  const std::string file = VolumeFile("volume.img", FatxImage(HeadSize), 4 * DumpSize);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, file);

  ASSERT_TRUE(DumpDrive(image, loop->path(), SystemAccess(), dir.File("dump.img")).ok());

  const Bytes dump = ReadFileBytes(dir.File("dump.img"));
  ASSERT_EQ(dump.size(), DumpSize);
  EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 4), (Bytes{'F', 'A', 'T', 'X'}));
  const Bytes volume = ReadFileBytes(file);
  EXPECT_TRUE(std::equal(dump.begin(), dump.end(), volume.begin()));
}

// What may happen to a stick between the probe and the write: each is
// refused with its own outcome, writes nothing anywhere, and once it is over
// (let go of; probed anew) the device takes the write.
TEST_F(LoopVolume, ADeviceDisturbedSinceTheProbeIsRefusedAndNotWritten) {
  // `start` runs between the probe and the write and returns the undo step. That must be callable
  // even when there is nothing to undo, hence the empty lambda for the swapped medium: calling an
  // empty std::function throws.
  struct Disturbance {
    const char* what;
    Status status;
    int osError;
    // Disturbs the device; gives back what ends the disturbance.
    std::function<std::function<void()>(testing::LoopDevice& loop, const std::string& other)> start;
  };
  const Disturbance disturbances[] = {
      {"held exclusively elsewhere, as a mounted file system holds it", Status::DeviceBusy, EBUSY,
       [](testing::LoopDevice& loop, const std::string&) -> std::function<void()> {
         // On a block device O_EXCL without O_CREAT claims the device, and another exclusive open
         // fails with EBUSY until this descriptor is closed. It is captured by value so that it
         // outlives this lambda.
         const int holder = ::open(loop.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
         EXPECT_GE(holder, 0);
         return [holder] { ::close(holder); };
       }},
      {"given another medium", Status::MediumChanged, 0,
       [](testing::LoopDevice& loop, const std::string& other) -> std::function<void()> {
         // The loop device keeps its path and device number while the file behind it changes, so
         // only the sequence number gives the swap away.
         EXPECT_TRUE(loop.Reattach(other)) << "cannot re-attach " << loop.path();
         return [] {};
       }},
  };
  for (const Disturbance& d : disturbances) {
    SCOPED_TRACE(d.what);
    const std::string probed = VolumeFile("probed.img", FatxImage(HeadSize), 1 << 20);
    const std::string other = VolumeFile("other.img", FatxImage(HeadSize), 1 << 20);
    // One snapshot serves both files, which are built from the same arguments; the check on
    // `other` below relies on that.
    const Bytes old = ReadFileBytes(probed);
    KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, probed);
    const ProbeResult probe = ProbeDrive(image, loop->path(), SystemAccess());
    ASSERT_TRUE(probe.isFatx);
    LoadImage(FatxImage(3 * HeadSize));

    const std::function<void()> end = d.start(*loop, other);
    const Outcome outcome = WriteStick(image, loop->path(), SystemAccess(), probe.medium, StickCapacity::Mb64);
    // The holder has to let go before the second write, which would otherwise be refused as busy
    // too.
    end();
    EXPECT_EQ(outcome.status, d.status);
    EXPECT_EQ(outcome.osError, d.osError);
    EXPECT_EQ(outcome.path, loop->path());
    EXPECT_EQ(ReadFileBytes(probed), old);
    EXPECT_EQ(ReadFileBytes(other), old) << "a stick swapped in is not written either";

    const ProbeResult again = ProbeDrive(image, loop->path(), SystemAccess());
    EXPECT_EQ(again.medium.device, probe.medium.device);
    if (d.status == Status::MediumChanged) {
      EXPECT_NE(again.medium.sequence, probe.medium.sequence) << "the disk sequence number tells the media apart";
    }
    // The second probe has replaced the image's contents, so the source is loaded again.
    LoadImage(FatxImage(3 * HeadSize));
    EXPECT_TRUE(WriteStick(image, loop->path(), SystemAccess(), again.medium, StickCapacity::Mb64).ok());
    // Exactly one file may differ from the snapshot: `probed` after the exclusive hold, `other`
    // after the swap. If both or neither were written, the two sides would be equal and the check
    // would fail.
    EXPECT_NE(ReadFileBytes(probed) != old, ReadFileBytes(other) != old) << "the medium now there is written";
  }
}

TEST_F(LoopVolume, GeometryIs255HeadsAnd63SectorsOf512BytesWithCylindersFromTheSize) {
  // 8,225,280 bytes. A 1 MiB device is shorter than that and so has 0 cylinders; 524,288 bytes
  // beyond 30 cylinders add none.
  constexpr std::uint64_t kCylinderBytes = 255ull * 63 * 512;
  const struct {
    std::uint64_t bytes;
    std::uint64_t cylinders;
  } cases[] = {
      {30 * kCylinderBytes, 30},
      {30 * kCylinderBytes + 1024 * 512, 30},  // a partial cylinder is not counted
      {1 << 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string file = dir.File("sparse.img");
    { std::ofstream(file).close(); }
    // Resizing sets the length without writing data, so a file of some 247 MB costs next to no
    // space. It needs an existing file, which the line above creates, or empties after the
    // previous case.
    fs::resize_file(file, c.bytes);
    KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, file);

    const std::optional<DiskGeometry> geometry = QueryGeometry(loop->path(), SystemAccess());
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->Cylinders, c.cylinders);
    EXPECT_EQ(geometry->TracksPerCylinder, 255u);
    EXPECT_EQ(geometry->SectorsPerTrack, 63u);
    EXPECT_EQ(geometry->BytesPerSector, 512u);
    const GeometryReport report = ShowGeometry(loop->path(), SystemAccess());
    EXPECT_TRUE(report.ok);
    // The reported size counts whole cylinders only: the second case gives 246,758,400 although
    // the device has 247,282,688 bytes.
    EXPECT_EQ(report.DiskSize, c.cylinders * kCylinderBytes);
    EXPECT_EQ(report.lines[0], "Cylinders = " + std::to_string(c.cylinders));
  }
}

// Works on a plain file, so it needs neither a loop device nor root.
TEST(RegularFileVolume, AFileReplacedSinceTheProbeIsAnotherMedium) {
  testing::TempDir dir;
  WorkingImage image;
  const std::string volume = dir.File("volume.img");
  WriteFileBytes(volume, FatxImage(4 * HeadSize));
  const ProbeResult probe = ProbeDrive(image, volume, SystemAccess());
  ASSERT_TRUE(probe.isFatx);
  WriteFileBytes(dir.File("other.img"), FatxImage(4 * HeadSize));
  // Both files exist until the rename, so they cannot share an inode number, as a file deleted and
  // created anew might. Path and length stay the same.
  fs::rename(dir.File("other.img"), volume);
  // Taken after the rename, so the last check shows that the refused write left the new file
  // alone.
  const Bytes replaced = ReadFileBytes(volume);
  WriteFileBytes(dir.File("source.img"), FatxImage(2 * HeadSize));
  ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());

  EXPECT_EQ(WriteStick(image, volume, SystemAccess(), probe.medium, StickCapacity::Mb32).status, Status::MediumChanged);
  EXPECT_EQ(ReadFileBytes(volume), replaced);
}

}  // namespace
}  // namespace kallowen
