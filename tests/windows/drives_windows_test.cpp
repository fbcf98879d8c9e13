// SPDX-License-Identifier: GPL-3.0-or-later
// The drive list and the geometry report on the letters Wine was given.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/windows/wine_drive.h"
#include "text/format_size.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"
#include "volume/drive_list.h"
#include "volume/volume_path.h"

namespace kallowen {
namespace {

TEST(DriveListOnWindows, ShowsTheStickUnderItsLetterAmongTheDrivesInLetterOrder) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  const DriveList list = ListDrives();

  const Drive* drive = list.Find(stick);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->name, std::string(1, stick) + ":");
  EXPECT_EQ(drive->volumePath, MakeVolumePath(stick));
  EXPECT_EQ(drive->text.substr(0, 2), drive->name);
  EXPECT_EQ(drive->text, drive->name + " " + FormatSize(drive->sizeBytes));  // no label: no file system on it
  EXPECT_TRUE(drive->removable) << "Wine was told the stick's letter is a floppy";
  for (std::size_t i = 1; i < list.drives.size(); ++i) {
    EXPECT_LT(list.drives[i - 1].letter, list.drives[i].letter);
  }
  // Wine starts programs on the drive that maps the Linux root, "z:".
  ASSERT_GE(list.initial, 0);
  EXPECT_EQ(list.drives[static_cast<std::size_t>(list.initial)].letter, 'z');
  EXPECT_FALSE(list.drives[static_cast<std::size_t>(list.initial)].removable) << "the Linux root, a fixed disk";
}

struct GeometryCase {
  const char* name;
  const char* role;
  bool ok;
  std::array<std::string, 5> lines;
  std::uint64_t diskSize;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryOnWindows : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryOnWindows, ReportsWhatTheDriveAnswers) {
  const GeometryCase& c = GetParam();
  KALLOWEN_WINE_DRIVE_OR_SKIP(letter, c.role);
  const GeometryReport report = ShowGeometry(MakeVolumePath(letter), SystemAccess());
  EXPECT_EQ(report.ok, c.ok);
  EXPECT_EQ(report.lines, c.lines);
  EXPECT_EQ(report.DiskSize, c.diskSize);
}

// Wine answers fixed figures for a drive that is only a folder, and no
// figures for a letter in front of a device; their product needs 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Letters, GeometryOnWindows,
    ::testing::Values(GeometryCase{"FolderDrive",
                                   "FIXED",
                                   true,
                                   {"Cylinders = 10000", "Tracks per cylinder = 255", "Sectors per track = 63",
                                    "Bytes per sector = 512", "Disk size = 82252800000 (Bytes) "},
                                   82252800000ull},
                      GeometryCase{"LoopDevice", "STICK", false, {kCannotDetermineGeometry}, 0},
                      GeometryCase{"StickPulledOut", "GONE", false, {kCannotDetermineGeometry}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kallowen
