// SPDX-License-Identifier: GPL-3.0-or-later
// A qcow2 image made here byte by byte (no QEMU needed, so it runs on every
// system, Windows under Wine included): recognised by its first bytes through
// VolumeMedium, a FATX unit formatted and filled on its guest disk as the
// image file grows, and everything read back after the image is opened again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/qcow2/qcow2_header.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "volume/volume_medium.h"

namespace kallowen {
namespace {

using testing::PatternBytes;
using testing::TempDir;

constexpr std::uint32_t kClusterBits = 12;  // 4 KiB clusters: an L2 table maps 2 MiB
constexpr std::uint64_t kCluster = 1u << kClusterBits;
constexpr std::uint64_t kDiskBytes = 16u << 20;

// An empty version 3 image: header, refcount table, one refcount block
// (16-bit counts) and the L1 table, one cluster each, each counted once.
std::vector<std::uint8_t> EmptyImage() {
  std::vector<std::uint8_t> image(4 * kCluster, 0);
  const auto put = [&](std::uint64_t at, std::size_t bytes, std::uint64_t value) {
    Qcow2PutBe(std::span(image).subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(bytes)), value);
  };
  std::copy(std::begin(kQcow2Magic), std::end(kQcow2Magic), image.begin());
  put(4, 4, 3);
  put(20, 4, kClusterBits);
  put(24, 8, kDiskBytes);
  put(36, 4, kDiskBytes / (kCluster * (kCluster / 8)));  // L1 entries
  put(40, 8, 3 * kCluster);                                // L1 table
  put(48, 8, 1 * kCluster);                                // refcount table
  put(56, 4, 1);
  put(96, 4, 4);    // refcount_order: 16 bits
  put(100, 4, 104);  // header length
  put(kCluster, 8, 2 * kCluster);  // the refcount table's one block
  for (std::uint64_t c = 0; c < 4; ++c) put(2 * kCluster + c * 2, 2, 1);
  return image;
}

const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));

TEST(Qcow2Volume, AUnitOnTheGuestDiskOfAnImageMadeByHand) {
  TempDir dir;
  const std::string image = dir.File("unit.img");
  testing::WriteFileBytes(image, EmptyImage());
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
    ASSERT_TRUE(medium.IsQcow2());
    ASSERT_EQ(medium.SizeBytes(), kDiskBytes);
    ASSERT_TRUE(FormatFatx(medium).ok());
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(volume.MakeFolder("/game", kTimes).ok());
    ASSERT_TRUE(testing::PutBytes(volume, "/game/save", PatternBytes(3000000, 3), {kFatxArchive, kTimes}).ok());
    ASSERT_TRUE(testing::PutBytes(volume, "/note", PatternBytes(100, 4), {kFatxArchive, kTimes}).ok());
    ASSERT_TRUE(medium.Close().ok());
  }
  EXPECT_GT(testing::ReadFileBytes(image).size(), 3000000u);  // the file grew with the clusters written
  VolumeMedium medium;
  ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Read, SystemAccess()).ok());
  const testing::FatxFiles files = testing::FilesOn(medium);
  ASSERT_EQ(files.count("/game/save"), 1u);
  ASSERT_EQ(files.count("/note"), 1u);
  EXPECT_TRUE(files.at("/game/save") == PatternBytes(3000000, 3));
  EXPECT_TRUE(files.at("/note") == PatternBytes(100, 4));
  EXPECT_EQ(CheckFatx(medium).damage, 0u);
}

TEST(Qcow2Volume, ARefusedImageIsNamedAndLeftAsItWas) {
  TempDir dir;
  const std::string image = dir.File("unit.qcow2");
  std::vector<std::uint8_t> bytes = EmptyImage();
  bytes[79] |= 1;  // dirty
  testing::WriteFileBytes(image, bytes);
  VolumeMedium medium;
  const Outcome opened = medium.Open(image, VolumeMedium::Access::Change, SystemAccess());
  EXPECT_EQ(opened.status, Status::Qcow2Dirty);
  EXPECT_EQ(opened.path, image);
  EXPECT_TRUE(testing::ReadFileBytes(image) == bytes);
}

}  // namespace
}  // namespace kallowen
