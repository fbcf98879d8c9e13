// SPDX-License-Identifier: GPL-3.0-or-later
// The qcow2 medium judged by QEMU's own tools: the same random writes through
// it and on a raw copy give the same guest disk (qemu-img compare), and the
// image stays clean (qemu-img check), for every kind of image the emulator
// and its users keep: compressed, version 2, every refcount width, zero
// clusters, internal snapshots, a refcount table that must grow.
#include <gtest/gtest.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "core/qcow2/qcow2_header.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/linux/qcow2_images.h"
#include "tests/volume/status_printer.h"
#include "volume/volume_medium.h"

namespace kallowen {
namespace {

using testing::ConvertToQcow2;
using testing::ExpectCheckClean;
using testing::ExpectSameGuest;
using testing::PatternBytes;
using testing::QemuImg;
using testing::TempDir;

constexpr std::uint64_t kDiskBytes = 32u << 20;

// A raw disk with data in a few places (the rest sparse zeros), so clusters of
// every kind turn up: data, zeros, unallocated.
std::vector<std::uint8_t> StartingDisk() {
  std::vector<std::uint8_t> disk(kDiskBytes, 0);
  const std::vector<std::uint8_t> pattern = PatternBytes(3u << 20, 7);
  std::copy(pattern.begin(), pattern.end(), disk.begin());
  std::copy(pattern.begin(), pattern.begin() + (1u << 20), disk.begin() + (20u << 20) + 777);
  return disk;
}

// Random writes, the same on the raw file and through the medium: lengths
// from one byte to a few clusters, some on cluster bounds, some not, a flush
// now and then. `area` keeps them to the first bytes of the disk.
void SameRandomWrites(const std::string& raw, VolumeMedium& medium, unsigned seed, int count, std::uint64_t area) {
  std::mt19937_64 random(seed);
  std::vector<std::uint8_t> rawBytes = testing::ReadFileBytes(raw);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t length = 1 + random() % (i % 3 == 0 ? 300000 : 5000);
    std::uint64_t at = random() % (area - length);
    if (i % 4 == 0) at -= at % 65536;
    const std::vector<std::uint8_t> bytes = PatternBytes(length, static_cast<std::uint8_t>(i + 1));
    ASSERT_TRUE(medium.WriteAt(at, bytes).ok()) << i;
    std::copy(bytes.begin(), bytes.end(), rawBytes.begin() + static_cast<std::ptrdiff_t>(at));
    if (i % 7 == 6) {
      const Outcome flushed = medium.Flush();
      ASSERT_TRUE(flushed.ok()) << i << " " << static_cast<int>(flushed.status);
    }
  }
  ASSERT_TRUE(medium.Flush().ok());
  testing::WriteFileBytes(raw, rawBytes);
}

// Reads the whole guest through the medium: it must be what the raw file holds.
void ExpectReadsAsRaw(VolumeMedium& medium, const std::string& raw) {
  std::vector<std::uint8_t> guest(static_cast<std::size_t>(medium.SizeBytes()));
  ASSERT_TRUE(medium.ReadAt(0, guest).ok());
  const std::vector<std::uint8_t> expected = testing::ReadFileBytes(raw);
  ASSERT_EQ(guest.size(), expected.size());
  const auto differs = std::mismatch(guest.begin(), guest.end(), expected.begin());
  EXPECT_EQ(differs.first, guest.end()) << "first difference at byte " << (differs.first - guest.begin());
}

struct ImageKind {
  const char* name;
  std::vector<std::string> options;  // qemu-img convert's
  std::uint64_t writeArea = kDiskBytes;
};

// GoogleTest names each case by it.
void PrintTo(const ImageKind& what, std::ostream* os) { *os << what.name; }

const ImageKind kKinds[] = {
    {"EmulatorsOwnV3Compressed", {"-c"}},  // version 3, 64 KiB clusters, zlib
    {"Version2", {"-o", "compat=0.10"}},
    {"Version2Compressed", {"-c", "-o", "compat=0.10"}},
    {"Refcounts1Bit4KiBClusters", {"-o", "refcount_bits=1,cluster_size=4096"}},
    {"Refcounts2Bit", {"-o", "refcount_bits=2"}},
    {"Refcounts4BitCompressed", {"-c", "-o", "refcount_bits=4"}},
    {"Refcounts8Bit", {"-o", "refcount_bits=8"}},
    {"Refcounts32Bit", {"-o", "refcount_bits=32"}},
    // 512-byte clusters with 64-bit counts: a refcount block covers 32 KiB, the
    // first table 2 MiB, so the writes must grow the table, more than once.
    {"Refcounts64Bit512ByteClustersTableGrows", {"-o", "refcount_bits=64,cluster_size=512"}, 12u << 20},
    {"Clusters2MiBCompressed", {"-c", "-o", "cluster_size=2M"}},
};

class Qcow2KindTest : public ::testing::TestWithParam<ImageKind> {};

TEST_P(Qcow2KindTest, RandomWritesGiveWhatTheSameWritesGiveARawCopy) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  const ImageKind& kind = GetParam();
  TempDir dir;
  const std::string raw = dir.File("disk.raw");
  const std::string image = dir.File("disk.qcow2");
  testing::WriteRawFile(raw, StartingDisk());
  ConvertToQcow2(raw, image, kind.options);
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
    ASSERT_TRUE(medium.IsQcow2());
    EXPECT_EQ(medium.SizeBytes(), kDiskBytes);
    SameRandomWrites(raw, medium, static_cast<unsigned>(kind.options.size() * 31 + kind.writeArea % 97), 50,
                     kind.writeArea);
    ExpectReadsAsRaw(medium, raw);
    ASSERT_TRUE(medium.Close().ok());
  }
  ExpectCheckClean(image);
  ExpectSameGuest(raw, image);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Qcow2KindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ImageKind>& info) { return info.param.name; });

TEST(Qcow2MediumTest, ZeroClustersReadAsZerosAndTakeWrites) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  const std::string raw = dir.File("disk.raw");
  const std::string image = dir.File("disk.qcow2");
  testing::WriteRawFile(raw, StartingDisk());
  ConvertToQcow2(raw, image, {});
  // Zero clusters, some keeping their host cluster (-u: not unmapped), some not.
  for (const char* command : {"write -z 0 1M", "write -z -u 1M 1M"}) {
    const testing::ProgramRun run = testing::RunProgram({"qemu-io", "-f", "qcow2", "-c", command, image});
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  std::vector<std::uint8_t> disk = StartingDisk();
  std::fill(disk.begin(), disk.begin() + (2u << 20), 0);
  testing::WriteRawFile(raw, disk);
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
    ExpectReadsAsRaw(medium, raw);
    SameRandomWrites(raw, medium, 99, 30, 3u << 20);
    ASSERT_TRUE(medium.Close().ok());
  }
  ExpectCheckClean(image);
  ExpectSameGuest(raw, image);
}

// A snapshot keeps its bytes however the disk is changed: applied afterwards,
// the disk is again exactly what it was when the snapshot was taken.
TEST(Qcow2MediumTest, ChangesLeaveAnInternalSnapshotAsItWas) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-c"}}) {
    SCOPED_TRACE(options.empty() ? "plain" : "compressed");
    TempDir dir;
    const std::string before = dir.File("before.raw");
    const std::string raw = dir.File("disk.raw");
    const std::string image = dir.File("disk.qcow2");
    testing::WriteRawFile(before, StartingDisk());
    testing::WriteRawFile(raw, StartingDisk());
    ConvertToQcow2(raw, image, options);
    ASSERT_EQ(QemuImg({"snapshot", "-c", "saved", image}).exitCode, 0);
    {
      VolumeMedium medium;
      ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
      SameRandomWrites(raw, medium, 5, 60, kDiskBytes);
      ASSERT_TRUE(medium.Close().ok());
    }
    ExpectCheckClean(image);
    ExpectSameGuest(raw, image);
    const testing::ProgramRun applied = QemuImg({"snapshot", "-a", "saved", image});
    ASSERT_EQ(applied.exitCode, 0) << applied.output;
    ExpectCheckClean(image);
    ExpectSameGuest(before, image);
  }
}

// Unknown autoclear bits are cleared before the first write (their extension
// is no longer kept up to date); an open that only reads leaves them.
TEST(Qcow2MediumTest, AutoclearBitsClearedBeforeTheFirstWriteOnly) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  const std::string raw = dir.File("disk.raw");
  const std::string image = dir.File("disk.qcow2");
  testing::WriteRawFile(raw, StartingDisk());
  ConvertToQcow2(raw, image, {"-c"});
  testing::PatchFile(image, kQcow2AutoclearField, {0x80, 0, 0, 0, 0, 0, 0, 0});
  const std::vector<std::uint8_t> patched = testing::ReadFileBytes(image);
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
    std::vector<std::uint8_t> some(4096);
    ASSERT_TRUE(medium.ReadAt(0, some).ok());
    ASSERT_TRUE(medium.Close().ok());
  }
  EXPECT_TRUE(testing::ReadFileBytes(image) == patched);
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
    ASSERT_TRUE(medium.WriteAt(100, std::vector<std::uint8_t>(10, 0xAB)).ok());
    ASSERT_TRUE(medium.Close().ok());
  }
  const std::vector<std::uint8_t> autoclear = testing::ReadRange(image, kQcow2AutoclearField, 8);
  EXPECT_EQ(Qcow2Be(autoclear), 0u);
  ExpectCheckClean(image);
}

}  // namespace
}  // namespace kallowen
