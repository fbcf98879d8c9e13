// SPDX-License-Identifier: GPL-3.0-or-later
// Which Windows physical drives the drive list offers, decided from what the
// system calls answered: console disks (locked ones too) with no letter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volume/physical_drives.h"

namespace kallowen {
namespace {

TEST(PhysicalDrives, OnlyLetterlessConsoleDisksAreListedInNumberOrderByTheirPath) {
  constexpr std::uint64_t kRetail = 8004132864;
  const std::vector<PhysicalDriveFacts> facts = {
      {.number = 3, .sizeBytes = 250059350016, .model = "ST3250310AS     ", .consoleDisk = true},
      {.number = 0, .sizeBytes = 512110190592, .model = "Samsung SSD 860", .holdsALetter = true},
      {.number = 1, .sizeBytes = kRetail, .model = "WDC WD80EB-28CGH1", .removable = true, .consoleDisk = true},
      {.number = 2, .sizeBytes = kRetail, .model = "", .locked = true},
      {.number = 4, .sizeBytes = 0, .model = "Card reader", .removable = true, .consoleDisk = true},  // no medium
      {.number = 5, .sizeBytes = 16000000000, .model = "Blank disk"},  // no console disk
      // A letter wins: a disk holding a Windows volume is listed by that letter, never read here.
      {.number = 6, .sizeBytes = kRetail, .model = "Odd", .holdsALetter = true, .consoleDisk = true},
  };
  const std::vector<Drive> drives = PhysicalConsoleDisks(facts);
  struct Listed {
    std::string text, volumePath, name, model;
    bool removable;
    bool operator==(const Listed&) const = default;
  };
  std::vector<Listed> listed;
  for (const Drive& drive : drives) {
    EXPECT_EQ(drive.letter, 0) << drive.name;
    listed.push_back({drive.text, drive.volumePath, drive.name, drive.model, drive.removable});
  }
  const std::vector<Listed> expected = {
      {"\\\\.\\PhysicalDrive1  7.5 GiB  WDC WD80EB-28CGH1", "\\\\.\\PhysicalDrive1", "PhysicalDrive1",
       "WDC WD80EB-28CGH1", true},
      {"\\\\.\\PhysicalDrive2  7.5 GiB", "\\\\.\\PhysicalDrive2", "PhysicalDrive2", "", false},
      {"\\\\.\\PhysicalDrive3  232.9 GiB  ST3250310AS", "\\\\.\\PhysicalDrive3", "PhysicalDrive3", "ST3250310AS",
       false},
  };
  EXPECT_EQ(listed, expected);

  // A list holding them finds none by letter 0: a letterless drive is found by its path.
  DriveList list;
  list.drives = drives;
  EXPECT_EQ(list.Find(0), nullptr);
  EXPECT_EQ(PhysicalDrivePath(12), "\\\\.\\PhysicalDrive12");
}

TEST(PhysicalDrives, AModelIsShownEscaped) {
  const std::vector<Drive> drives =
      PhysicalConsoleDisks({{.number = 0, .sizeBytes = 8004132864, .model = "  Disk\x1b[2J ", .consoleDisk = true}});
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].model.find('\x1b'), std::string::npos) << drives[0].model;
  EXPECT_EQ(drives[0].text.rfind("\\\\.\\PhysicalDrive0  7.5 GiB  Disk", 0), 0u) << drives[0].text;
}

// The number a path names, as the system-disk check reads it back.
TEST(PhysicalDrives, APathGivesBackItsNumber) {
  EXPECT_EQ(PhysicalDriveNumber(PhysicalDrivePath(12)), 12u);
  EXPECT_EQ(PhysicalDriveNumber("\\\\.\\physicaldrive0"), 0u);
  for (const char* other : {"\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDrive1a", "\\\\.\\f:", "PhysicalDrive1"}) {
    EXPECT_EQ(PhysicalDriveNumber(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace kallowen
