// SPDX-License-Identifier: GPL-3.0-or-later
// Probe, stick write and dump through drive letters that Wine puts in front of
// real loop devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/capacity.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "tests/windows/wine_drive.h"
#include "volume/drive_ops.h"
#include "volume/volume_path.h"

namespace kallowen {

// Googletest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it has to stand outside the one below.
void PrintTo(StickCapacity capacity, std::ostream* os) { *os << Megabytes(capacity) << " MB"; }

namespace {

using testing::FatxImage;
using testing::PatternBytes;
using testing::ReadRaw;
using testing::WriteRaw;
using Bytes = std::vector<std::uint8_t>;

// The dump test takes its source length from here too, so these 262144 bytes must also stay above
// DumpSize.
constexpr std::size_t kLookedAtBytes = 256 * 1024;  // beyond the longest layout written here

// Fill takes over a heap buffer and a signed 32-bit length, so the bytes are copied into a buffer
// of their own and `bytes` stays usable for comparing later.
WorkingImage ImageOf(const Bytes& bytes) {
  WorkingImage image;
  auto buffer = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  image.Fill(std::move(buffer), static_cast<std::int32_t>(bytes.size()));
  return image;
}

TEST(VolumePathOnWindows, NamesTheRawVolumeOfTheLetter) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  // For letter f this is \\.\f: with no backslash at the end, which would name the root folder
  // instead of the volume.
  EXPECT_EQ(MakeVolumePath(stick), std::string("\\\\.\\") + stick + ":");

  const Bytes content = PatternBytes(4096, 11);
  WriteRaw(MakeVolumePath(stick), 0, content);
  WorkingImage image;
  ASSERT_TRUE(ReadDrive(image, MakeVolumePath(stick), SystemAccess(), 0, content.size()).ok());
  EXPECT_EQ(Bytes(image.Bytes().begin(), image.Bytes().end()), content);
}

// `firstBytes` is empty or at least four bytes long, since the test compares against its first
// four. `isFatx` false beside Status::Ok is a valid pair: a drive without the mark, or without a
// medium, is no failure.
struct ProbeCase {
  const char* name;
  const char* role;
  Bytes firstBytes;  // written to the volume first, where not empty
  bool isFatx;
  Status status;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeOnWindows : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeOnWindows, ReadsTheFirstFourBytesOfTheLetter) {
  const ProbeCase& c = GetParam();
  KALLOWEN_WINE_DRIVE_OR_SKIP(letter, c.role);
  if (!c.firstBytes.empty()) {
    // The pattern fills up a whole sector behind the given bytes, and would show in the image if
    // the probe kept more than four.
    Bytes sector = PatternBytes(512, 5);
    std::copy(c.firstBytes.begin(), c.firstBytes.end(), sector.begin());
    WriteRaw(MakeVolumePath(letter), 0, sector);
  }
  // The image starts out full, so the comparison below also shows that a probe that reads nothing,
  // or cannot open the drive, leaves no old bytes in it.
  WorkingImage image = ImageOf(PatternBytes(HeadSize));

  const ProbeResult result = ProbeDrive(image, MakeVolumePath(letter), SystemAccess());
  EXPECT_EQ(result.isFatx, c.isFatx);
  EXPECT_EQ(result.outcome.status, c.status);
  const std::size_t held = c.firstBytes.empty() ? 0 : 4;
  EXPECT_EQ(Bytes(image.Bytes().begin(), image.Bytes().end()),
            Bytes(c.firstBytes.begin(), c.firstBytes.begin() + static_cast<std::ptrdiff_t>(held)));
}

INSTANTIATE_TEST_SUITE_P(
    Letters, ProbeOnWindows,
    ::testing::Values(ProbeCase{"Fatx", "STICK", {'F', 'A', 'T', 'X'}, true, Status::Ok},
                      ProbeCase{"LowerCaseX", "STICK", {'F', 'A', 'T', 'x'}, false, Status::Ok},
                      ProbeCase{"NoMedium", "EMPTY", {}, false, Status::Ok},
                      ProbeCase{"StickPulledOut", "GONE", {}, false, Status::OpenFailed},
                      ProbeCase{"FolderDrive", "FIXED", {}, false, Status::NotAByteStream}),
    [](const auto& info) { return std::string(info.param.name); });

class StickWriteOnWindows : public ::testing::TestWithParam<StickCapacity> {};

// An image whose length is no whole number of sectors, so the last sector
// written is partly old bytes.
TEST_P(StickWriteOnWindows, LaysOutTheImageAndKeepsEveryByteBeyond) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  const std::string volume = MakeVolumePath(stick);
  const Bytes before = PatternBytes(kLookedAtBytes, 9);
  WriteRaw(volume, 0, before);
  WorkingImage image;
  // WriteStick is given the medium found here, to compare with the one it opens. The probe also
  // fills the image, so the source is loaded only afterwards.
  const ProbeResult probe = ProbeDrive(image, volume, SystemAccess());
  ASSERT_TRUE(probe.outcome.ok());

  const Bytes source = FatxImage(5 * HeadSize + 300);
  image = ImageOf(source);
  ASSERT_TRUE(WriteStick(image, volume, SystemAccess(), probe.medium, GetParam()).ok());

  // Head, then GapSize zeros, then the rest: source byte HeadSize lands at HeadSize + GapSize. The
  // zeros must cover the old pattern, which has to survive from 5 * HeadSize + 300 + GapSize on.
  Bytes expected = before;
  std::copy(source.begin(), source.begin() + HeadSize, expected.begin());
  std::fill_n(expected.begin() + HeadSize, GapSize(GetParam()), 0);
  std::copy(source.begin() + HeadSize, source.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(HeadSize + GapSize(GetParam())));
  EXPECT_EQ(ReadRaw(volume, 0, kLookedAtBytes), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryCapacity, StickWriteOnWindows, ::testing::ValuesIn(kStickCapacities),
                         [](const auto& info) { return std::to_string(Megabytes(info.param)) + "MB"; });

TEST(DumpOnWindows, CopiesTheFirst131072BytesOfTheLetterIntoAFile) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  // Twice the 131072 bytes wanted, so a dump that ran on would give a longer file.
  const Bytes content = FatxImage(kLookedAtBytes);
  WriteRaw(MakeVolumePath(stick), 0, content);
  testing::TempDir dir;
  WorkingImage image;

  ASSERT_TRUE(DumpDrive(image, MakeVolumePath(stick), SystemAccess(), dir.File("dump.img")).ok());
  EXPECT_EQ(testing::ReadFileBytes(dir.File("dump.img")), Bytes(content.begin(), content.begin() + DumpSize));
  EXPECT_EQ(image.ImageSize(), static_cast<std::int32_t>(DumpSize));
}

}  // namespace
}  // namespace kallowen
