// The read-back of a stick write sees the device, not the page cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/image_file.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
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
  ASSERT_TRUE(WriteImage(image, loop->path(), WriteMode::Update, 0).ok());
  const std::uint8_t changed = static_cast<std::uint8_t>(image.ImageBuffer()[300000] ^ 1);
  PutByte(dir.File("backing"), 300000, changed);
  ASSERT_EQ(ByteAt(loop->path(), 300000), image.ImageBuffer()[300000]) << "not cached";

  const VerifyResult result = VerifyStick(image, loop->path(), StickCapacity::Mb32);
  ASSERT_TRUE(result.outcome.ok());
  EXPECT_FALSE(result.matches);
  EXPECT_EQ(result.firstDifference, 300000u);
  ::close(holder);
}

}  // namespace
}  // namespace kallowen
