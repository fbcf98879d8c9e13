// SPDX-License-Identifier: GPL-3.0-or-later
// Linux descriptors handed to RawVolume, whoever opened them, and the locks
// and cache bypass that come with the kinds of access.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/image_file.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/fake_opener.h"
#include "tests/volume/status_printer.h"
#include "volume/drive_ops.h"
#include "volume/geometry.h"

namespace kallowen {
namespace {

using testing::FatxImage;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Access = RawVolume::Access;
using Bytes = std::vector<std::uint8_t>;

// Descriptors are opened here with plain system calls and adopted by a RawVolume, or opened by the
// volume through an opener, on regular files, a folder, a FIFO and loop devices. The tests then
// compare the bytes read, the statuses and the system errors. Ownership is checked by asking the
// kernel whether the number is still open, which tells the truth only as long as nothing else has
// been opened since, because Linux reuses numbers.
bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The result shrinks to what was read, so a range past the end gives fewer bytes and one at the
// end gives none. A failed read is recorded but does not stop the test.
Bytes ReadAll(RawVolume& volume, std::uint64_t offset, std::size_t count) {
  Bytes bytes(count);
  std::size_t got = 0;
  EXPECT_TRUE(volume.ReadAt(offset, bytes, got).ok());
  bytes.resize(got);
  return bytes;
}

TEST(AdoptedDescriptor, IsTheVolumeItIsOpenOn) {
  testing::TempDir dir;
  // The odd 3 bytes show that the size is the file's exact length, not one rounded to sectors.
  const Bytes content = FatxImage(5 * HeadSize + 3);
  WriteFileBytes(dir.File("volume.img"), content);
  WorkingImage scratch;
  const ProbeResult probe = ProbeDrive(scratch, dir.File("volume.img"), SystemAccess());

  // O_NONBLOCK, as a service may hand it over: cleared before any byte moves.
  const int fd = ::open(dir.File("volume.img").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  RawVolume volume;
  ASSERT_TRUE(volume.Adopt(fd, dir.File("volume.img"), Access::Read).ok());
  // The probe went by the path and the volume by the descriptor, yet both have to name the same
  // medium.
  EXPECT_EQ(volume.Medium(), probe.medium);
  EXPECT_EQ(volume.SizeBytes(), content.size());
  // Asked of the original number, which the volume keeps using itself.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ReadAll(volume, 0, content.size() + 100), content);
  EXPECT_TRUE(volume.Close().ok());
  EXPECT_FALSE(IsOpenDescriptor(fd)) << "the volume owned it";
}

TEST(AdoptedDescriptor, ThatIsNoByteStreamIsRefusedAndClosed) {
  testing::TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string path;
    // A folder comes with the system's own error; for a FIFO the status alone says what is wrong.
    int osError;
  } cases[] = {{"a folder", dir.path().string(), EISDIR}, {"a FIFO", dir.File("fifo"), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without O_NONBLOCK, opening a FIFO to read would wait for a writer that never comes.
    const int fd = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    RawVolume volume;
    const Outcome outcome = volume.Adopt(fd, c.path, Access::Read);
    EXPECT_EQ(outcome.status, Status::NotAByteStream);
    EXPECT_EQ(outcome.osError, c.osError);
    EXPECT_EQ(outcome.path, c.path);
    EXPECT_FALSE(volume.IsOpen());
    // Ownership passes even when adoption fails, so a caller must not close the number again: by
    // then it may belong to another file.
    EXPECT_FALSE(IsOpenDescriptor(fd));
  }
}

// O_EXCL claims block devices only; two writers on the same file would interleave.
TEST(FileStandingInForADevice, IsLockedForOneWriterAtATime) {
  testing::TempDir dir;
  const std::string file = dir.File("volume.img");
  const Bytes old = FatxImage(8 * HeadSize);
  WriteFileBytes(file, old);
  WorkingImage image;
  const ProbeResult probe = ProbeDrive(image, file, SystemAccess());
  WriteFileBytes(dir.File("source.img"), FatxImage(3 * HeadSize));
  ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());

  RawVolume first;
  ASSERT_TRUE(first.Open(file, Access::ExclusiveUpdate, SystemAccess()).ok());
  RawVolume second;
  // Both opens come from one process, so the lock has to belong to the open file and not to the
  // process, or the second open would succeed.
  const Outcome busy = second.Open(file, Access::ExclusiveUpdate, SystemAccess());
  EXPECT_EQ(busy.status, Status::DeviceBusy);
  EXPECT_EQ(busy.osError, EWOULDBLOCK);
  EXPECT_FALSE(second.IsOpen());
  // WriteStick opens the file for itself, meets the same lock and gives up before changing a byte.
  EXPECT_EQ(WriteStick(image, file, SystemAccess(), probe.medium, StickCapacity::Mb32).status, Status::DeviceBusy);
  EXPECT_EQ(ReadFileBytes(file), old);
  RawVolume reader;
  // Stays open to the end of the test, so the later open for update and the write succeed with a
  // reader present.
  EXPECT_TRUE(reader.Open(file, Access::Read, SystemAccess()).ok()) << "readers are not kept out";

  ASSERT_TRUE(first.Close().ok());
  EXPECT_TRUE(second.Open(file, Access::ExclusiveUpdate, SystemAccess()).ok());
  // The write below takes the lock anew and would find the device busy if this volume still held
  // it.
  ASSERT_TRUE(second.Close().ok());
  EXPECT_TRUE(WriteStick(image, file, SystemAccess(), probe.medium, StickCapacity::Mb32).ok());
}

TEST(GeometryQuery, OpensThroughTheOpener) {
  testing::TempDir dir;
  WriteFileBytes(dir.File("stick"), FatxImage(1 << 20));
  {
    testing::CountingOpener opener;
    EXPECT_FALSE(QueryGeometry(dir.File("stick"), opener.Context(true)).has_value()) << "a file has no geometry";
    // The file was opened once, for reading, before it turned out to have no geometry.
    EXPECT_EQ(opener.calls, (std::map<Access, int>{{Access::Read, 1}}));
    EXPECT_EQ(opener.mayAsk, std::vector<bool>{true}) << "the context's leave to ask goes with the open";
  }
  // The part above needs no loop device, so it has already run where this skips the rest.
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  ASSERT_TRUE(QueryGeometry(loop->path(), SystemAccess()).has_value());
  testing::CountingOpener refusing;
  // The device has just given its geometry, so an empty answer now can come only from the refused
  // open.
  refusing.refusal = Outcome::Failure(Status::OpenFailed, loop->path(), EACCES);
  EXPECT_FALSE(QueryGeometry(loop->path(), refusing.Context()).has_value());
}

// Direct reads want aligned offsets, lengths and memory; callers ask for any.
TEST(UncachedRead, OfABlockDeviceReadsAnyRangeDirectly) {
  testing::TempDir dir;
  constexpr std::size_t kVolumeBytes = 9 << 20;  // more than two bounce buffers
  const Bytes content = PatternBytes(kVolumeBytes, 7);
  WriteFileBytes(dir.File("stick"), content);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  RawVolume volume;
  ASSERT_TRUE(volume.Open(loop->path(), Access::UncachedRead, SystemAccess()).ok());
  // Plain reads would return the same bytes, so without this the cases below could pass without
  // any direct read.
  ASSERT_TRUE(volume.IsDirect());

  const struct {
    const char* what;
    std::uint64_t offset;
    std::size_t count, got;
  } cases[] = {
      {"four bytes at 0", 0, 4, 4},
      {"inside one block", 4097, 10, 10},
      {"across a block edge", 4090, 12, 12},
      {"aligned whole blocks", 8192, 8192, 8192},
      {"unaligned, longer than the bounce buffer", 511, (4 << 20) + 9000, (4 << 20) + 9000},
      {"everything", 0, kVolumeBytes, kVolumeBytes},
      {"past the end", kVolumeBytes - 100, 5000, 100},
      {"at the end", kVolumeBytes, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes read = ReadAll(volume, c.offset, c.count);
    // The comparison below runs over as many bytes as were read, so the count has to be right
    // first: at 100 bytes before the end, 5000 asked for give 100.
    ASSERT_EQ(read.size(), c.got);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), content.begin() + static_cast<std::ptrdiff_t>(c.offset)));
  }
}

// Where the file system takes no direct I/O the system's opener gives a plain
// descriptor (older tmpfs, some FUSE); so may another opener. Reads still work,
// after the cached pages were dropped.
TEST(UncachedRead, OfADescriptorWithoutDirectIoReadsPlainly) {
  testing::TempDir dir;
  const Bytes content = PatternBytes(3 * 4096 + 17, 9);
  WriteFileBytes(dir.File("volume.img"), content);
  // Opened without O_DIRECT, and adopted for uncached reading all the same.
  const int fd = ::open(dir.File("volume.img").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  RawVolume volume;
  ASSERT_TRUE(volume.Adopt(fd, dir.File("volume.img"), Access::UncachedRead).ok());
  EXPECT_FALSE(volume.IsDirect());
  // Asks for 12,305 bytes from offset 5 and gets the 12,300 that are left.
  EXPECT_EQ(ReadAll(volume, 5, content.size()), Bytes(content.begin() + 5, content.end()));
}

}  // namespace
}  // namespace kallowen
