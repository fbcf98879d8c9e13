// SPDX-License-Identifier: GPL-3.0-or-later
// Which drives the running system needs, decided over a small fake /proc and
// sysfs tree: the root on a partition, on LVM, on dm-crypt, on a loop device,
// a swap partition.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "volume/linux/system_disk_facts.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;

// One block device of the fake tree. `dev` is its major:minor number, the same text a mountinfo
// line carries in its third field. The defaults let a row of the table stop early: {"vda1",
// "254:1", "vda"} is a partition with no slaves.
struct Block {
  std::string name;
  std::string dev;
  std::string disk = "";                // set for a partition: the disk whose folder holds it
  // Followed downwards from a needed device: dm-0 over nvme0n1p3 makes that partition and its disk
  // nvme0n1 needed, and dm-1, which lies on the same partition, is then marked as well.
  std::vector<std::string> slaves = {};  // a dm or md device's
  std::string mapperName = "";
  // Matters only when the loop device itself is needed. In the live system the root is loop0, its
  // file lies under /run/live/medium, and that mount is 8:17, so sdb1 and sdb are marked.
  std::string backingFile = "";  // a loop device's, as the kernel writes it
};

struct Case {
  const char* what;
  std::vector<Block> blocks;
  // The source after " - " counts too: btrfs shows 0:31, which is no block device here, so only
  // /dev/mapper/luks-1f2e leads to dm-0, sda3 and sda.
  std::vector<std::string> mounts;  // mountinfo lines
  // Blanks inside a path are written as \040, here and in mountinfo. The swap file under
  // "/mnt/spare disk" therefore leads to the mount of 8:49, and so to sdd1 and sdd.
  std::vector<std::string> swaps;   // /proc/swaps lines after the header
  std::set<std::string> marked;     // the devices never to be changed; every other one may be
};

// Makes the folders above the file first, so blocks can be laid in any order. The unnamed stream
// closes at the end of the statement, so the text is on disk before anything reads it.
void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Laid out as the kernel does: a partition's folder inside its disk's, dm,
// md and loop devices under devices/virtual, links to them all in class/block.
void Lay(const fs::path& proc, const fs::path& sys, const Case& c) {
  for (const Block& block : c.blocks) {
    // The name is tested as well because a loop device with no file attached, such as loop1, has
    // neither slaves nor a backing file.
    const bool virtualDevice = !block.slaves.empty() || !block.backingFile.empty() || block.name.rfind("loop", 0) == 0;
    const fs::path parent = virtualDevice ? sys / "devices" / "virtual" / "block" : sys / "devices" / "pci0" / "block";
    // For example vda2 goes to devices/pci0/block/vda/vda2 and dm-0 to devices/virtual/block/dm-0.
    const fs::path folder = block.disk.empty() ? parent / block.name : parent / block.disk / block.name;
    Put(folder / "dev", block.dev + "\n");
    if (!block.disk.empty()) Put(folder / "partition", "1\n");
    for (const std::string& slave : block.slaves) {
      fs::create_directories(folder / "slaves");
      // The target leads to devices/virtual/pci0, which is not laid out, so the slave can be told
      // only from the link's text, not by following it.
      fs::create_directory_symlink("../../../pci0/block/" + slave, folder / "slaves" / slave);  // dangling is fine
    }
    if (!block.mapperName.empty()) Put(folder / "dm" / "name", block.mapperName + "\n");
    if (!block.backingFile.empty()) Put(folder / "loop" / "backing_file", block.backingFile + "\n");
    fs::create_directories(sys / "class" / "block");
    // A link's target is resolved from the folder holding the link, hence the relative path:
    // class/block/vda2 points to ../../devices/pci0/block/vda/vda2, which also shows the
    // partition's disk.
    fs::create_directory_symlink(fs::relative(folder, sys / "class" / "block"), sys / "class" / "block" / block.name);
  }
  std::string mountinfo;
  for (const std::string& line : c.mounts) mountinfo += line + "\n";
  Put(proc / "self" / "mountinfo", mountinfo);
  // The header is written even when a case has no swap, as the kernel does.
  std::string swaps = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
  for (const std::string& line : c.swaps) swaps += line + "\n";
  Put(proc / "swaps", swaps);
}

// Mounts with no block device behind them; they must add nothing to the marked set.
const std::string kProc = "26 32 0:24 / /proc rw,relatime - proc proc rw";
const std::string kTmp = "30 32 0:27 / /tmp rw,nosuid shared:5 - tmpfs tmpfs rw,size=8g";

TEST(SystemDisk, TheDisksUnderTheRootBootUsrAndSwapAreMarkedAndNothingElse) {
  const Case kCases[] = {
      {"the root on a partition; an image file on it as a loop device is not the disk",
       {{"vda", "254:0"}, {"vda1", "254:1", "vda"}, {"vda2", "254:2", "vda"}, {"vdb", "254:16"},
        {"loop0", "7:0", "", {}, "", "/home/user/stick.img"}},
       {"32 2 254:2 / / rw,relatime shared:1 - ext4 /dev/vda2 rw", kProc, kTmp},
       {},
       {"vda", "vda1", "vda2"}},
      {"the root on LVM over a partition of an NVMe disk: every volume of the group lies on it",
       {{"nvme0n1", "259:0"}, {"nvme0n1p1", "259:1", "nvme0n1"}, {"nvme0n1p3", "259:3", "nvme0n1"},
        {"dm-0", "253:0", "", {"nvme0n1p3"}, "vg-root"}, {"dm-1", "253:1", "", {"nvme0n1p3"}, "vg-home"},
        {"sda", "8:0"}, {"sda1", "8:1", "sda"}},
       {"25 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw",
        "40 25 259:1 / /boot/efi rw,relatime shared:3 - vfat /dev/nvme0n1p1 rw", kProc,
        "41 25 8:1 / /media/user/STICK rw,nosuid shared:9 - vfat /dev/sda1 rw"},
       {},
       {"nvme0n1", "nvme0n1p1", "nvme0n1p3", "dm-0", "dm-1"}},
      {"btrfs on dm-crypt, known by its source only, and a separate /boot on another disk",
       {{"sda", "8:0"}, {"sda3", "8:3", "sda"}, {"dm-0", "253:0", "", {"sda3"}, "luks-1f2e"},
        {"sdb", "8:16"}, {"sdb1", "8:17", "sdb"}, {"sdc", "8:32"}},
       {"25 1 0:31 /@ / rw,relatime shared:1 - btrfs /dev/mapper/luks-1f2e rw,subvol=/@",
        "26 25 0:31 /@usr /usr rw,relatime shared:2 - btrfs /dev/mapper/luks-1f2e rw,subvol=/@usr",
        "27 25 8:17 / /boot rw,relatime shared:3 - ext4 /dev/sdb1 rw", kProc},
       {},
       {"sda", "sda3", "dm-0", "sdb", "sdb1"}},
      {"a live system: the root on a loop device whose file is on a stick",
       {{"loop0", "7:0", "", {}, "", "/run/live/medium/live/filesystem.squashfs"}, {"loop1", "7:1"},
        {"sdb", "8:16"}, {"sdb1", "8:17", "sdb"}, {"sda", "8:0"}},
       {"25 1 7:0 / / ro,noatime shared:1 - squashfs /dev/loop0 ro",
        "26 25 8:17 / /run/live/medium ro,noatime shared:2 - iso9660 /dev/sdb1 ro", kProc},
       {},
       {"loop0", "sdb", "sdb1"}},
      {"a swap partition, a swap file with a blank in its name, and the root on an md mirror",
       {{"sda", "8:0"}, {"sda1", "8:1", "sda"}, {"sdb", "8:16"}, {"sdb1", "8:17", "sdb"}, {"sdc", "8:32"},
        {"sdc2", "8:34", "sdc"}, {"md0", "9:0", "", {"sda1", "sdb1"}}, {"sdd", "8:48"}, {"sdd1", "8:49", "sdd"}},
       {"25 1 9:0 / / rw,relatime shared:1 - ext4 /dev/md0 rw",
        "26 25 8:49 / /mnt/spare\\040disk rw,relatime shared:2 - ext4 /dev/sdd1 rw"},
       {"/dev/sdc2                               partition\t8388604\t\t0\t\t-2",
        "/mnt/spare\\040disk/swap\\040file         file\t\t1048572\t\t0\t\t-3"},
       {"md0", "sda", "sda1", "sdb", "sdb1", "sdc", "sdc2", "sdd", "sdd1"}},
      {"a container: the root on an overlay, nothing the drive list shows is needed",
       {{"vda", "254:0"}, {"loop0", "7:0"}},
       {"100 80 0:52 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w", kProc},
       {"/swap.img                               file\t\t1048572\t\t0\t\t-2"},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case: links left from the one before would add devices, and creating a
    // link that exists throws.
    testing::TempDir dir;
    Lay(dir.path() / "proc", dir.path() / "sys", c);
    const SystemDiskFacts facts = ReadSystemDiskFacts(dir.path() / "proc", dir.path() / "sys");
    // Without this, a tree that was not read at all would pass the container case, which expects
    // no marks.
    ASSERT_EQ(facts.blocks.size(), c.blocks.size());
    const std::set<std::string> system = SystemDevices(facts);
    std::set<std::string> marked;
    // Asks about every device of the case, so one marked wrongly shows up just as one missed does.
    for (const Block& block : c.blocks) {
      if (OnSystemDisk(facts, system, block.name)) marked.insert(block.name);
    }
    EXPECT_EQ(marked, c.marked);
  }
}

TEST(SystemDisk, ADeviceIsFoundByItsNumberAndAMissingTreeMarksNothing) {
  testing::TempDir dir;
  // The source /dev/root matches no block, which leaves 254:2 as the only way to vda2 and from
  // there to its disk vda.
  const Case c{"", {{"vda", "254:0"}, {"vda2", "254:2", "vda"}}, {"32 2 254:2 / / rw - ext4 /dev/root rw"}, {}, {}};
  Lay(dir.path() / "proc", dir.path() / "sys", c);
  const SystemDiskFacts facts = ReadSystemDiskFacts(dir.path() / "proc", dir.path() / "sys");
  EXPECT_EQ(BlockNamed(facts, "254:2"), "vda2");
  EXPECT_EQ(BlockNamed(facts, "8:0"), std::nullopt);
  EXPECT_EQ(SystemDevices(facts), (std::set<std::string>{"vda", "vda2"}));  // "/dev/root" names nothing: the number does

  // Neither folder exists: the reader must return empty facts and not throw, and a name those
  // facts do not hold counts as not on the system disk.
  const SystemDiskFacts nothing = ReadSystemDiskFacts(dir.path() / "none", dir.path() / "none");
  EXPECT_TRUE(SystemDevices(nothing).empty());
  EXPECT_FALSE(OnSystemDisk(nothing, SystemDevices(nothing), "vda"));
}

}  // namespace
}  // namespace kallowen
