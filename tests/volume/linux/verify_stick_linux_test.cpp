// SPDX-License-Identifier: GPL-3.0-or-later
// The read-back of a stick write sees the device, not the page cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <span>

#include "core/image_file.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "volume/drive_ops.h"
#include "volume/verify_stick.h"

namespace kallowen {
namespace {

using namespace kallowen::testing;

std::uint8_t ByteAt(const std::string& path, std::uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::uint8_t byte = 0;
  EXPECT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(offset)), 1) << path;
  ::close(fd);
  return byte;
}

// Writes `bytes` at offset 0 of a device in place, through its page cache.
void PutBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    ASSERT_GT(n, 0) << path;
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

void PutByte(const std::string& path, std::uint64_t offset, std::uint8_t byte) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1) << path;
  ::fsync(fd);
  ::close(fd);
}

// The device's page cache still holds what was written through it (someone
// keeps the device open, so the last close does not drop the cache); the file
// behind it has changed since. Only a read past the cache sees the change.
TEST(ReadBack, ReadsTheDeviceNotItsCache) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(1 << 20));
  WorkingImage image;
  ASSERT_TRUE(LoadImageFile(image, dir.File("in.img")).ok());
  WriteFileBytes(dir.File("backing"), std::vector<std::uint8_t>(4 << 20));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("backing"));

  const int holder = ::open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  PutBytes(loop->path(), image.Bytes());
  const std::uint8_t changed = static_cast<std::uint8_t>(image.ImageBuffer()[300000] ^ 1);
  PutByte(dir.File("backing"), 300000, changed);
  ASSERT_EQ(ByteAt(loop->path(), 300000), image.ImageBuffer()[300000]) << "not cached";

  const VerifyResult result = VerifyStick(image, loop->path(), SystemAccess(), StickCapacity::Mb32);
  ASSERT_TRUE(result.outcome.ok());
  EXPECT_FALSE(result.matches);
  EXPECT_EQ(result.firstDifference, 300000u);
  ::close(holder);
}

// A stick write's read-back runs on the write's own exclusive claim: nobody
// can take the device between the last byte written and the last read back,
// and what is read is what the device holds, though that claim keeps the
// device open and its cache alive. Both for a loop device and for a file
// standing in for a stick (locked instead of claimed).
TEST(ReadBack, KeepsTheWritesClaimAndReadsPastItsCache) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(1 << 20));
  WorkingImage image;
  ASSERT_TRUE(LoadImageFile(image, dir.File("in.img")).ok());
  WriteFileBytes(dir.File("backing"), FatxImage(4 << 20));
  WriteFileBytes(dir.File("stick"), FatxImage(4 << 20));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("backing"));

  struct Case {
    const char* what;
    std::string volume;
    std::string behind;  // where a byte can be changed under the volume; none for a file
  };
  for (const Case& c : {Case{"loop device", loop->path(), dir.File("backing")}, Case{"file", dir.File("stick"), ""}}) {
    SCOPED_TRACE(c.what);
    WorkingImage scratch;
    const ProbeResult probe = ProbeDrive(scratch, c.volume, SystemAccess());
    ASSERT_TRUE(probe.outcome.ok());
    bool ran = false;
    VerifyResult result;
    const Outcome written =
        WriteStick(image, c.volume, SystemAccess(), probe.medium, StickCapacity::Mb32, nullptr, [&](RawVolume& volume) {
          ran = true;
          RawVolume second;
          EXPECT_EQ(second.Open(c.volume, RawVolume::Access::ExclusiveUpdate, SystemAccess()).status, Status::DeviceBusy);
          if (!c.behind.empty()) {
            PutByte(c.behind, 300000, static_cast<std::uint8_t>(image.ImageBuffer()[300000] ^ 1));
          }
          result = VerifyStick(image, volume, StickCapacity::Mb32);
        });
    EXPECT_TRUE(written.ok());
    ASSERT_TRUE(ran);
    ASSERT_TRUE(result.outcome.ok());
    EXPECT_EQ(result.matches, c.behind.empty());
    if (!c.behind.empty()) {
      EXPECT_EQ(result.firstDifference, 300000u);
    }
  }
}

}  // namespace
}  // namespace kallowen
