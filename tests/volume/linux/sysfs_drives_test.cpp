// SPDX-License-Identifier: GPL-3.0-or-later
// The drive list read from a small fake sysfs tree and /dev folder.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "volume/linux/sysfs_drives.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;

// Each field but the name is the text of one attribute file, and an empty string means that Add
// writes no such file. That lets a test tell a missing attribute from one with an odd value.
// Designated initialisers must keep the field order, so `.size` comes before `.dev`.
struct Block {
  std::string name;
  std::string size = "131072";  // 512-byte units: 64 MiB
  std::string ro = "0";
  std::string dev = "";         // "8:16"; none when empty
  std::string model = "";       // device/model; none when empty
};

class FakeSysfs : public ::testing::Test {
 protected:
  // Must stay ahead of `sys` and `dev`: members are initialised in declaration order, and both
  // paths are built from it. Neither folder exists until a helper creates something in it.
  testing::TempDir dir;
  fs::path sys = dir.path() / "sys";
  fs::path dev = dir.path() / "dev";

  static void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // Laid out as the kernel does: the device folder under devices/, a link to
  // it in class/block; attributes end in a newline, models are blank-padded.
  void Add(const Block& block) {
    const fs::path folder = sys / "devices" / "fake" / "block" / block.name;
    fs::create_directories(folder);
    if (!block.size.empty()) Put(folder / "size", block.size + "\n");
    if (!block.ro.empty()) Put(folder / "ro", block.ro + "\n");
    if (!block.dev.empty()) Put(folder / "dev", block.dev + "\n");
    // The model lies one level deeper than the other attributes; Put creates the `device` folder
    // on the way.
    if (!block.model.empty()) Put(folder / "device" / "model", block.model + "\n");
    fs::create_directories(sys / "class" / "block");
    // The target is relative to the link's own folder, so `../..` climbs from class/block to
    // `sys`. Creating a link that already exists throws, so a name can be added once per test.
    fs::create_directory_symlink(fs::path("../../devices/fake/block") / block.name, sys / "class" / "block" / block.name);
  }

  // `escaped` becomes the link's file name as it stands. From disk/by-label, `../..` leads back to
  // `dev`, so the link points at `dev/name`. No device node is created there, so the link dangles
  // and only its target tells which device the label belongs to.
  void AddLabel(const std::string& escaped, const std::string& name) {
    fs::create_directories(dev / "disk" / "by-label");
    fs::create_symlink(fs::path("../..") / name, dev / "disk" / "by-label" / escaped);
  }

  // With no argument the working directory's device counts as unknown.
  DriveList List(std::optional<std::uint64_t> cwd = std::nullopt) { return ListDrivesFrom(sys, dev, cwd); }

  // Joins letter and name, as in "a=sda", so that one comparison covers the selection, the order
  // and the lettering.
  static std::vector<std::string> Names(const DriveList& list) {
    std::vector<std::string> names;
    for (const Drive& drive : list.drives) names.push_back(std::string(1, drive.letter) + "=" + drive.name);
    return names;
  }
};

// The devices are added out of order, so the expected order cannot come from insertion. Letters
// are given after filtering: the seven entries left out use none up, and six drives get a to f.
TEST_F(FakeSysfs, ListsWritableDevicesWithAMediumSortedByNameAndLettered) {
  for (const Block& block : std::vector<Block>{
           {.name = "sdb"},
           {.name = "sda1"},
           {.name = "sda"},
           {.name = "nvme0n1"},
           {.name = "mmcblk0p1"},
           {.name = "cciss!c0d0"},
           {.name = "ram0"},                 // left out: RAM disks
           {.name = "zram0"},
           {.name = "loop0", .size = "0"},   // no medium
           {.name = "sr0", .ro = "1"},       // read-only
           {.name = "sdx", .size = "many"},  // size unreadable
           {.name = "sdy", .size = ""},      // no size at all
           {.name = "sdz", .ro = ""},        // cannot tell whether writable
       }) {
    Add(block);
  }
  const DriveList list = List();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a=cciss!c0d0", "b=mmcblk0p1", "c=nvme0n1", "d=sda", "e=sda1",
                                                   "f=sdb"}));
  ASSERT_EQ(list.drives.size(), 6u);
  // A `!` in a sysfs name stands for a `/` under /dev. The drive's name keeps the `!`, while its
  // volume path gains a folder.
  EXPECT_EQ(list.drives[0].volumePath, (dev / "cciss" / "c0d0").string());
  EXPECT_EQ(list.drives[5].volumePath, (dev / "sdb").string());
  EXPECT_EQ(list.drives[5].sizeBytes, 131072u * 512u);
  // Find hands out a pointer into the list itself, so it is good only while that list lives
  // unchanged.
  EXPECT_EQ(list.Find('f'), &list.drives[5]);
  EXPECT_EQ(list.Find('g'), nullptr);
}

TEST_F(FakeSysfs, NoMoreThan26Letters) {
  // Two times 26 names, sdaa to sdbz, make 52 devices. The first 26 in order take all the letters,
  // so sdaz gets z and everything from sdba on is dropped.
  for (char first = 'a'; first <= 'b'; ++first) {
    for (char second = 'a'; second <= 'z'; ++second) Add({.name = std::string("sd") + first + second});
  }
  const DriveList list = List();
  ASSERT_EQ(list.drives.size(), 26u);
  EXPECT_EQ(list.drives.front().text.substr(0, 7), "a: sdaa");
  EXPECT_EQ(list.drives.back().text.substr(0, 7), "z: sdaz");
}

// A label also lands in the `model` field when the device has no model of its own. With neither,
// the text ends after the size, with no trailing blanks.
TEST_F(FakeSysfs, EntryTextsCarryTheModelOrTheLabelWhereKnownAndTheSize) {
  Add({.name = "sda", .size = "41943040", .model = "QEMU HARDDISK   "});
  Add({.name = "sda1", .size = "2097152"});
  // A single 512-byte unit: below 1 KiB the size is shown in whole bytes, without a decimal.
  Add({.name = "sda2", .size = "1"});
  Add({.name = "sda3", .size = "2048", .model = "Both"});
  Add({.name = "sda4"});
  // 126771 / 2048 is about 61.8999 MiB, so the expected 61.9 needs rounding; cutting off the
  // digits would show 61.8.
  Add({.name = "sdb", .size = "126771", .model = "Cruzer Blade"});
  // The doubled backslash puts the four characters `\x20` into the link's name, not a blank.
  AddLabel("MY\\x20STICK", "sda1");
  AddLabel("LABEL\\x2fTWO", "sda3");  // the model wins
  AddLabel("ORPHAN", "sdq1");         // a label of a device not listed

  const DriveList list = List();
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a: sda  20.0 GiB  QEMU HARDDISK", "QEMU HARDDISK"},
      {"b: sda1  1.0 GiB  MY STICK", "MY STICK"},
      {"c: sda2  512 B", ""},
      {"d: sda3  1.0 MiB  Both", "Both"},
      {"e: sda4  64.0 MiB", ""},
      {"f: sdb  61.9 MiB  Cruzer Blade", "Cruzer Blade"},
  };
  ASSERT_EQ(list.drives.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.drives[i].text, expected[i].first);
    EXPECT_EQ(list.drives[i].model, expected[i].second) << expected[i].first;
  }
}

TEST_F(FakeSysfs, LettersFollowTheNaturalOrderOfKernelNames) {
  // Letters must not jump when loop2 appears beside loop17, or sda10 beside sda2.
  for (const char* name : {"sda10", "loop17", "sda2", "nvme0n1p10", "loop2", "sda", "nvme0n1p2", "nvme10n1", "sda1"}) {
    // Runs of digits count as numbers: 2 comes before 17, where plain text order would put loop17
    // first. The first differing number decides, so nvme0n1p10 precedes nvme10n1 because 0 is less
    // than 10.
    Add({.name = name});
  }
  EXPECT_EQ(Names(List()), (std::vector<std::string>{"a=loop2", "b=loop17", "c=nvme0n1p2", "d=nvme0n1p10",
                                                     "e=nvme10n1", "f=sda", "g=sda1", "h=sda2", "i=sda10"}));
}

TEST_F(FakeSysfs, ModelsAndLabelsFromTheSystemAreShownEscaped) {
  // The literal is split because `D` is a hex digit and would otherwise be read as part of the
  // `\x07` escape.
  Add({.name = "sda", .size = "2048", .model = "Evil\x1b[2J\x07" "Disk"});  // raw bytes, as a rogue device reports them
  Add({.name = "sdb", .size = "2048"});
  Add({.name = "sdc", .size = "2048"});
  Add({.name = "sdd", .size = "2048"});
  // Control bytes come out in the same `\x07` form they had in the link's name, whereas an escaped
  // blank, as in the last label, is shown as a real one.
  AddLabel("BELL\\x07\\x1b", "sdb");  // udev writes control bytes as \x07
  AddLabel("LATIN\\xff\\xfe", "sdc");  // not UTF-8
  AddLabel("\xc3\x9c" "BER\\x20STICK", "sdd");  // UTF-8 stays

  const DriveList list = List();
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a: sda  1.0 MiB  Evil\\x1b[2J\\x07Disk", "Evil\\x1b[2J\\x07Disk"},
      {"b: sdb  1.0 MiB  BELL\\x07\\x1b", "BELL\\x07\\x1b"},
      {"c: sdc  1.0 MiB  LATIN\\xff\\xfe", "LATIN\\xff\\xfe"},
      {"d: sdd  1.0 MiB  \xc3\x9c" "BER STICK", "\xc3\x9c" "BER STICK"},
  };
  ASSERT_EQ(list.drives.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.drives[i].text, expected[i].first);
    EXPECT_EQ(list.drives[i].model, expected[i].second);
  }
}

// `initial` is an index into the sorted drives: sda 0, sdb 1, sdb1 2, vda 3. A partition selects
// itself, not its disk, and a device number that matches no listed drive falls back to 0.
TEST_F(FakeSysfs, InitialSelectionIsTheWorkingDirectorysDriveElseTheFirst) {
  Add({.name = "sda", .dev = "8:0"});
  Add({.name = "sdb", .dev = "8:16"});
  Add({.name = "sdb1", .dev = "8:17"});
  Add({.name = "vda", .dev = "254:0"});
  Add({.name = "zz", .size = "0", .dev = "8:32"});  // not listed, so never selected
  const struct {
    const char* what;
    std::optional<std::uint64_t> cwd;
    int initial;
  } cases[] = {
      {"on a partition", makedev(8, 17), 2},
      {"on a whole disk", makedev(254, 0), 3},
      {"on a device not listed", makedev(8, 32), 0},
      {"on no block device (tmpfs, overlay)", makedev(0, 45), 0},
      {"unknown", std::nullopt, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(List(c.cwd).initial, c.initial) << c.what;
}

// Partitions nested in their disk's folder, as the kernel lays them out; the
// folder names the buses a disk hangs from.
TEST_F(FakeSysfs, RemovableAreDisksMarkedSoOrOnAUsbBusAndTheirPartitions) {
  // Add puts every device straight under one `block` folder, so this test builds its own nested
  // paths. An empty `removable` leaves the attribute out.
  const auto add = [&](const fs::path& folder, const std::string& removable) {
    Put(sys / "devices" / folder / "size", "2048\n");
    Put(sys / "devices" / folder / "ro", "0\n");
    if (!removable.empty()) Put(sys / "devices" / folder / "removable", removable + "\n");
    // A whole disk sits directly in a folder named `block`; a partition's parent is its disk, as
    // in block/sda/sda1.
    if (folder.parent_path().filename() != "block") Put(sys / "devices" / folder / "partition", "1\n");
    fs::create_directories(sys / "class" / "block");
    // All links lie side by side in class/block under the last path part. The disk and the bus can
    // be found only by following the link's target.
    fs::create_directory_symlink(fs::path("../../devices") / folder, sys / "class" / "block" / folder.filename());
  };
  add("pci0/ata1/block/sda", "0");                       // the system disk
  // Partitions get no `removable` file here, so their answer has to come from the disk's folder
  // above them.
  add("pci0/ata1/block/sda/sda1", "");
  add("pci0/usb2/2-1/host6/block/sdb", "0");             // a stick that calls itself fixed
  add("pci0/usb2/2-1/host6/block/sdb/sdb1", "");
  add("pci0/ata2/block/sdc", "1");                       // a card reader's card
  add("pci0/ata2/block/sdc/sdc1", "");
  add("virtual/block/loop0", "0");
  add("virtual/block/loop1", "");                        // cannot tell: not removable

  std::vector<std::string> removable;
  for (const Drive& drive : List().drives) {
    if (drive.removable) removable.push_back(drive.name);
  }
  EXPECT_EQ(removable, (std::vector<std::string>{"sdb", "sdb1", "sdc", "sdc1"}));
}

TEST_F(FakeSysfs, AnEmptyOrMissingTreeGivesAnEmptyListWithNoSelection) {
  // Nothing has been created yet, so even `sys` is missing. A known working directory makes no
  // difference: with no drives, `initial` is -1, since 0 would index an empty list.
  DriveList list = List(makedev(8, 0));
  EXPECT_TRUE(list.drives.empty());
  EXPECT_EQ(list.initial, -1);

  fs::create_directories(sys / "class" / "block");
  // Now the tree exists, but its one entry is filtered out, which must give the same result.
  Add({.name = "ram0"});
  list = List(makedev(8, 0));
  EXPECT_TRUE(list.drives.empty());
  EXPECT_EQ(list.initial, -1);
}

// An escape is a backslash, a small `x` and two hex digits of either case. Anything else, such as
// `\x2` cut short at the end, is kept character for character.
TEST(UnescapeUdevName, TurnsHexEscapesIntoTheirBytes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"PLAIN", "PLAIN"},
      {"MY\\x20STICK", "MY STICK"},
      {"a\\x2fb\\x5c", "a/b\\"},
      {"\\x4A\\x4b", "JK"},
      {"cut\\x2", "cut\\x2"},
      {"not\\xZZhex", "not\\xZZhex"},
      {"\\y20", "\\y20"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeUdevName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kallowen
