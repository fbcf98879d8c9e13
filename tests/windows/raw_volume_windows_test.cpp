// SPDX-License-Identifier: GPL-3.0-or-later
// RawVolume on Windows: sector alignment, the end of the volume, and what the
// open tells about files standing in for volumes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "tests/windows/wine_drive.h"
#include "volume/drive_ops.h"
#include "volume/raw_volume.h"
#include "volume/volume_path.h"

namespace kallowen {
namespace {

using testing::PatternBytes;
using testing::ReadRaw;
using testing::WriteRaw;
using Bytes = std::vector<std::uint8_t>;

// 4194304 bytes. The test at the end of the volume counts back from this figure, so it has to
// equal the real size of the device.
constexpr std::uint64_t kStickBytes = 4u << 20;  // as scripts/test.d/windows.sh makes it
// Every span below must end inside this length, because the expected bytes are patched in a vector
// of this size; the furthest one ends at 8192 + 20013 = 28205.
constexpr std::size_t kLookedAtBytes = 64 * 1024;

struct Span {
  const char* name;
  std::uint64_t offset;
  std::size_t bytes;
};

// Span lives in this unnamed namespace, so its printer must too for googletest to find it.
void PrintTo(const Span& span, std::ostream* os) { *os << span.name; }

class UnalignedIo : public ::testing::TestWithParam<Span> {};

// The volume takes whole sectors only; a write that starts or ends inside a
// sector must leave the rest of that sector as it was.
TEST_P(UnalignedIo, WritesExactlyTheBytesAskedForAndReadsThemBack) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  const Span& span = GetParam();
  const std::string path = MakeVolumePath(stick);
  Bytes expected = PatternBytes(kLookedAtBytes, 2);
  WriteRaw(path, 0, expected);
  const Bytes bytes = PatternBytes(span.bytes, 3);
  std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(span.offset));

  // The update handle is closed before ReadRaw goes to the volume by path. That second look
  // matters: an offset shifted alike in WriteAt and ReadAt would still give matching bytes in
  // `back`.
  RawVolume volume;
  ASSERT_TRUE(volume.Open(path, RawVolume::Access::ExclusiveUpdate, SystemAccess()).ok());
  ASSERT_TRUE(volume.WriteAt(span.offset, bytes).ok());
  ASSERT_TRUE(volume.Flush().ok());
  Bytes back(span.bytes);
  std::size_t got = 0;
  ASSERT_TRUE(volume.ReadAt(span.offset, back, got).ok());
  ASSERT_TRUE(volume.Close().ok());

  EXPECT_EQ(got, span.bytes);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(ReadRaw(path, 0, kLookedAtBytes), expected);
}

// With 512-byte sectors, 510 + 4 puts two bytes on each side of a boundary. 700 + 5000 is 324
// bytes to the end of sector 1, nine whole sectors, then 68 bytes of sector 11. The last span is
// 39 whole sectors and 45 bytes over.
INSTANTIATE_TEST_SUITE_P(Spans, UnalignedIo,
                         ::testing::Values(Span{"FourBytesAtZero", 0, 4}, Span{"InsideOneSector", 5, 3},
                                           Span{"AcrossASectorBoundary", 510, 4},
                                           Span{"PartialWholePartial", 700, 5000},
                                           Span{"WholeSectors", 4096, 8192},
                                           Span{"WholeSectorsThenPart", 8192, 20000 + 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawVolumeOnWindows, AWriteThatRunsPastTheEndFailsAndAReadThereStopsShort) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  RawVolume volume;
  ASSERT_TRUE(volume.Open(MakeVolumePath(stick), RawVolume::Access::ExclusiveUpdate, SystemAccess()).ok());
  // Of 1024 bytes, the first write starts on a sector boundary and runs 512 past the end; the
  // second starts inside the last sector and runs 924 past it. Both must give the same error.
  for (std::uint64_t offset : {kStickBytes - 512, kStickBytes - 100}) {
    const Outcome outcome = volume.WriteAt(offset, PatternBytes(1024));
    EXPECT_EQ(outcome.status, Status::WriteFailed) << offset;
    EXPECT_EQ(outcome.osError, ERROR_DISK_FULL) << offset;
  }
  // The end shows in the count, not in the outcome: 1000 bytes asked for 100 before the end give
  // 100, and a read at the very end succeeds with 0. The volume stays usable after the failed
  // writes.
  Bytes tail(1000);
  std::size_t got = 0;
  ASSERT_TRUE(volume.ReadAt(kStickBytes - 100, tail, got).ok());
  EXPECT_EQ(got, 100u);
  ASSERT_TRUE(volume.ReadAt(kStickBytes, tail, got).ok());
  EXPECT_EQ(got, 0u);
}

// `dir` must be declared before `file`, whose initializer uses it. Googletest builds a new fixture
// for each test, so a test may lock or replace its file without touching another's.
class FileAsVolume : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string file = dir.File("stick.img");
  void SetUp() override { testing::WriteFileBytes(file, PatternBytes(64 * 1024, 4)); }
};

TEST_F(FileAsVolume, AnotherHolderWithoutSharingMakesTheUpdateBusy) {
  // Share mode 0 refuses other opens for as long as this handle lives; it is closed once the
  // outcome is taken, so the folder can be removed afterwards.
  const HANDLE holder = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  RawVolume volume;
  const Outcome outcome = volume.Open(file, RawVolume::Access::ExclusiveUpdate, SystemAccess());
  CloseHandle(holder);
  EXPECT_EQ(outcome.status, Status::DeviceBusy);
  EXPECT_EQ(outcome.osError, ERROR_SHARING_VIOLATION);
}

// Two stick writes onto the same file would interleave: the first keeps
// other writers out until it closes; readers still get in.
TEST_F(FileAsVolume, IsTakenByOneWriterAtATime) {
  RawVolume first;
  ASSERT_TRUE(first.Open(file, RawVolume::Access::ExclusiveUpdate, SystemAccess()).ok());
  RawVolume second;
  const Outcome outcome = second.Open(file, RawVolume::Access::ExclusiveUpdate, SystemAccess());
  EXPECT_EQ(outcome.status, Status::DeviceBusy);
  EXPECT_EQ(outcome.osError, ERROR_SHARING_VIOLATION);
  RawVolume reader;
  // The reader's own open must share writing, since `first` already holds write access.
  EXPECT_TRUE(reader.Open(file, RawVolume::Access::Read, SystemAccess()).ok());
  ASSERT_TRUE(reader.Close().ok());
  ASSERT_TRUE(first.Close().ok());
  // The same object that was refused above opens now, so a failed Open must leave it fit for
  // another try.
  EXPECT_TRUE(second.Open(file, RawVolume::Access::ExclusiveUpdate, SystemAccess()).ok());
}

// Unbuffered reads want aligned offsets, lengths and memory; callers ask for any.
TEST_F(FileAsVolume, UncachedReadsOfAnyRangeComeBackExactly) {
  const Bytes content = testing::ReadFileBytes(file);
  RawVolume volume;
  ASSERT_TRUE(volume.Open(file, RawVolume::Access::UncachedRead, SystemAccess()).ok());
  // Without this check, a fall back to buffered reading would pass the ranges below and prove
  // nothing about alignment.
  EXPECT_TRUE(volume.IsDirect());
  // 4090 + 12 puts six bytes on each side of offset 4096. The last span asks for 1000 bytes where
  // 100 are left, so `expected` comes to 100.
  for (const Span& span : {Span{"FourBytesAtZero", 0, 4}, Span{"AcrossABlockEdge", 4090, 12},
                           Span{"PastTheEnd", content.size() - 100, 1000}}) {
    SCOPED_TRACE(span.name);
    Bytes back(span.bytes);
    std::size_t got = 0;
    ASSERT_TRUE(volume.ReadAt(span.offset, back, got).ok());
    back.resize(got);
    const std::size_t expected = std::min(span.bytes, content.size() - static_cast<std::size_t>(span.offset));
    EXPECT_EQ(back, Bytes(content.begin() + static_cast<std::ptrdiff_t>(span.offset),
                          content.begin() + static_cast<std::ptrdiff_t>(span.offset + expected)));
  }
}

TEST_F(FileAsVolume, AFileReplacedSinceTheProbeIsAnotherMedium) {
  WorkingImage image;
  const ProbeResult probe = ProbeDrive(image, file, SystemAccess());
  ASSERT_TRUE(probe.outcome.ok());
  const Bytes swapped = PatternBytes(64 * 1024, 6);
  testing::WriteFileBytes(dir.File("other.img"), swapped);
  // A rename brings in a different file under the same name and of the same length, 65536 bytes,
  // so neither name nor size can give the change away. Writing over the old file in place would
  // have kept its identity.
  std::filesystem::rename(dir.File("other.img"), file);

  const Bytes source = testing::FatxImage(2 * HeadSize);
  auto buffer = std::make_unique<std::uint8_t[]>(source.size());
  std::copy(source.begin(), source.end(), buffer.get());
  image.Fill(std::move(buffer), static_cast<std::int32_t>(source.size()));
  EXPECT_EQ(WriteStick(image, file, SystemAccess(), probe.medium, StickCapacity::Mb64).status, Status::MediumChanged);
  // The refusal has to come before the first byte is written, so the new file is still whole.
  EXPECT_EQ(testing::ReadFileBytes(file), swapped);
}

TEST_F(FileAsVolume, AFolderIsNoByteStream) {
  RawVolume volume;
  EXPECT_EQ(volume.Open(dir.path().string(), RawVolume::Access::Read, SystemAccess()).status, Status::NotAByteStream);
}

}  // namespace
}  // namespace kallowen
