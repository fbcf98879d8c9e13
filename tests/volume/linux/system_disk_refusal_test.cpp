// SPDX-License-Identifier: GPL-3.0-or-later
// A loop device the check calls the system disk: every change is refused
// before anything is opened for writing, every byte stays, reading goes on.
// Needs root; skipped with the reason elsewhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/fake_opener.h"
#include "volume/drive_ops.h"
#include "volume/system_disk.h"
#include "volume/unit_session.h"

namespace kallowen {
namespace {

using testing::CountingOpener;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Marks one path as the system disk and notes what it was asked.
class MarkedSystemDisk final : public SystemDiskCheck {
 public:
  std::string marked;
  std::vector<std::string> asked;
  bool IsSystemDisk(const std::string& volumePath) override {
    asked.push_back(volumePath);
    return volumePath == marked;
  }
};

TEST(SystemDiskRefusal, EveryChangeIsRefusedBeforeAnOpenForWritingAndReadingGoesOn) {
  testing::TempDir dir;
  std::vector<std::uint8_t> unit = testing::FatxVolumeBuilder(4096, FatxConvention::MemoryUnit).Bytes();
  unit.resize(8u << 20, 0x5A);  // whatever follows the folders must stay too
  WriteFileBytes(dir.File("unit.img"), unit);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("unit.img"));

  CountingOpener opener;
  MarkedSystemDisk check;
  check.marked = loop->path();
  const AccessContext context{opener, false, &check};

  WorkingImage scratch;
  const ProbeResult probe = ProbeDrive(scratch, loop->path(), context);  // reading stays allowed
  ASSERT_EQ(probe.outcome.status, Status::Ok);
  EXPECT_TRUE(probe.isFatx);
  WorkingImage image;
  WriteFileBytes(dir.File("stick.img"), testing::FatxImage(16384));
  ASSERT_TRUE(LoadImageFile(image, dir.File("stick.img")).ok());

  const struct {
    const char* what;
    std::function<Outcome()> change;
  } kChanges[] = {
      {"a stick write", [&] { return WriteStick(image, loop->path(), context, probe.medium, StickCapacity::Mb32); }},
      {"a change of the unit", [&] { return UnitSession(context).Open(loop->path(), FatxVolume::Mode::Change); }},
      {"a repair", [&] { return UnitSession(context).Open(loop->path(), FatxVolume::Mode::Repair); }},
      {"a format's open", [&] { return UnitSession(context).OpenMedium(loop->path(), VolumeMedium::Access::Change); }},
  };
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = c.change();
    EXPECT_EQ(outcome.status, Status::SystemDisk);
    EXPECT_EQ(outcome.path, loop->path());
    EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 0);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("unit.img")), unit);

  UnitSession reading(context);
  EXPECT_TRUE(reading.Open(loop->path(), FatxVolume::Mode::Read).ok());
  EXPECT_TRUE(reading.Close().ok());
  EXPECT_GT(opener.calls[Access::Read], 0);

  // The same device, no longer marked, opens for a change: the mark was the reason.
  check.marked.clear();
  UnitSession change(context);
  EXPECT_TRUE(change.Open(loop->path(), FatxVolume::Mode::Change).ok());
  EXPECT_TRUE(change.Close().ok());
  EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 1);
}

TEST(SystemDiskRefusal, TheRunningSystemsCheckLeavesFilesAndLoopDevicesOverThemToBeChanged) {
  testing::TempDir dir;
  WriteFileBytes(dir.File("unit.img"), std::vector<std::uint8_t>(1u << 20, 0));
  EXPECT_FALSE(RunningSystemDisk().IsSystemDisk(dir.File("unit.img")));
  EXPECT_FALSE(RunningSystemDisk().IsSystemDisk(dir.File("missing.img")));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("unit.img"));
  // Its file lies on a disk the system may well run from: a loop device changes the file only.
  EXPECT_FALSE(RunningSystemDisk().IsSystemDisk(loop->path()));
}

}  // namespace
}  // namespace kallowen
