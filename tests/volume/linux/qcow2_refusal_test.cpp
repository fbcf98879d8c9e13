// SPDX-License-Identifier: GPL-3.0-or-later
// qcow2 images this program does not open, each refused with its own reason
// and every byte of the file kept: made by qemu-img's options where it has
// one, else by changing a header byte. And images QEMU has open (qemu-nbd
// serving one) refused the same way, while QEMU in turn cannot open an image
// this program has open for a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qcow2/qcow2_header.h"
#include "tests/support/qemu_process.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/linux/qcow2_images.h"
#include "tests/volume/status_printer.h"
#include "volume/volume_medium.h"

namespace kallowen {
namespace {

using testing::QemuImg;
using testing::TempDir;

struct Refusal {
  const char* what;
  std::vector<std::string> create;  // qemu-img create's options (after -f qcow2), before the image name
  std::uint64_t patchAt = 0;        // then, where set, these bytes written over the header
  std::vector<std::uint8_t> patch;
  Status expected;
};

// Byte 79 is the low byte of the incompatible features (u64 at 72).
const Refusal kRefusals[] = {
    {"a backing file", {"-b", "BASE", "-F", "qcow2"}, 0, {}, Status::Qcow2BackingFile},
    {"encryption (the old AES method)", {}, 32, {0, 0, 0, 1}, Status::Qcow2Encrypted},
    {"an external data file", {"-o", "data_file=DATA"}, 0, {}, Status::Qcow2ExternalData},
    {"extended L2 entries", {"-o", "extended_l2=on"}, 0, {}, Status::Qcow2ExtendedL2},
    {"zstd compression", {"-o", "compression_type=zstd"}, 0, {}, Status::Qcow2Compression},
    {"an unknown incompatible feature", {}, 79, {0x20}, Status::Qcow2UnknownFeatures},
    {"version 4", {}, 4, {0, 0, 0, 4}, Status::Qcow2UnknownFeatures},
    {"the dirty bit", {}, 79, {0x01}, Status::Qcow2Dirty},
    {"the corrupt bit", {}, 79, {0x02}, Status::Qcow2Corrupt},
    {"cluster bits of 30", {}, 20, {0, 0, 0, 30}, Status::Qcow2Damaged},
    {"an L1 table off its cluster", {}, 47, {0x01}, Status::Qcow2Damaged},
    {"an L1 table past the end of the file", {}, 40, {0, 0, 0, 1, 0, 0, 0, 0}, Status::Qcow2Damaged},
};

std::string MakeImage(const TempDir& dir, const Refusal& row) {
  const std::string image = dir.File("disk.qcow2");
  std::vector<std::string> args{"create", "-f", "qcow2"};
  for (std::string option : row.create) {
    if (option == "BASE") {
      option = dir.File("base.qcow2");
      EXPECT_EQ(QemuImg({"create", "-f", "qcow2", option, "64M"}).exitCode, 0);
    }
    if (option == "data_file=DATA") option = "data_file=" + dir.File("data.raw");
    args.push_back(option);
  }
  args.push_back(image);
  args.push_back("64M");
  const testing::ProgramRun made = QemuImg(args);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  if (!row.patch.empty()) testing::PatchFile(image, row.patchAt, row.patch);
  return image;
}

TEST(Qcow2RefusalTest, EachRefusedWithItsReasonAndNothingChanged) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  for (const Refusal& row : kRefusals) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string image = MakeImage(dir, row);
    const std::vector<std::uint8_t> before = testing::ReadFileBytes(image);
    for (const VolumeMedium::Access access : {VolumeMedium::Access::Read, VolumeMedium::Access::Change}) {
      VolumeMedium medium;
      const Outcome opened = medium.Open(image, access, SystemAccess());
      EXPECT_EQ(opened.status, row.expected);
      EXPECT_EQ(opened.path, image);
      EXPECT_FALSE(medium.IsQcow2());
    }
    EXPECT_TRUE(testing::ReadFileBytes(image) == before);
  }
}

// What the refusal tells the user to do works: `qemu-img check -r all` repairs a dirty image.
TEST(Qcow2RefusalTest, ADirtyImageOpensOnceQemuImgRepairedIt) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  const std::string image = MakeImage(dir, kRefusals[7]);
  ASSERT_EQ(VolumeMedium().Open(image, VolumeMedium::Access::Read, SystemAccess()).status, Status::Qcow2Dirty);
  const testing::ProgramRun repaired = QemuImg({"check", "-r", "all", image});
  ASSERT_EQ(repaired.exitCode, 0) << repaired.output;
  VolumeMedium medium;
  EXPECT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
}

TEST(Qcow2LockTest, AnImageQemuHasOpenIsRefusedWithEveryByteKept) {
  if (!testing::QemuImgPresent() || testing::RunProgram({"qemu-nbd", "--version"}).exitCode != 0) {
    GTEST_SKIP() << "qemu-img or qemu-nbd is not installed (Debian: qemu-utils)";
  }
  TempDir dir;
  const std::string image = dir.File("disk.qcow2");
  ASSERT_EQ(QemuImg({"create", "-f", "qcow2", image, "64M"}).exitCode, 0);
  const std::vector<std::uint8_t> before = testing::ReadFileBytes(image);
  {
    testing::BackgroundProgram server({"qemu-nbd", "--persistent", "-k", dir.File("nbd.sock"), "-f", "qcow2", image});
    ASSERT_TRUE(testing::WaitForQemuLock(image));
    ASSERT_TRUE(server.Running());
    for (const VolumeMedium::Access access : {VolumeMedium::Access::Read, VolumeMedium::Access::Change}) {
      VolumeMedium medium;
      EXPECT_EQ(medium.Open(image, access, SystemAccess()).status, Status::ImageInUse);
    }
    EXPECT_TRUE(testing::ReadFileBytes(image) == before);
  }
  VolumeMedium medium;
  EXPECT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
}

TEST(Qcow2LockTest, QemuCannotOpenAnImageOpenHereForAChange) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  const std::string image = dir.File("disk.qcow2");
  ASSERT_EQ(QemuImg({"create", "-f", "qcow2", image, "64M"}).exitCode, 0);
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(image, VolumeMedium::Access::Change, SystemAccess()).ok());
    const testing::ProgramRun run = testing::RunProgram({"qemu-io", "-f", "qcow2", "-c", "write 0 4096", image});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("lock"), std::string::npos) << run.output;
  }
  // Closed, the locks are gone.
  const testing::ProgramRun run = testing::RunProgram({"qemu-io", "-f", "qcow2", "-c", "write 0 4096", image});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
}  // namespace kallowen
