#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kallowen {

// One block device as sysfs shows it (class/block/<name>).
struct BlockFacts {
  std::string dev;                  // "254:0"
  std::string disk;                 // the whole disk: its parent for a partition, else the device itself
  std::vector<std::string> slaves;  // what a dm or md device is built on ("nvme0n1p3")
  std::string mapperName;           // dm/name: the name under /dev/mapper
  std::string backingFile;          // loop/backing_file: the file a loop device reads
};

// What decides which disks the running system needs, as read from /proc and
// /sys; the decision itself reads nothing.
struct SystemDiskFacts {
  std::string mountinfo;                     // /proc/self/mountinfo
  std::string swaps;                         // /proc/swaps
  std::map<std::string, BlockFacts> blocks;  // by kernel name
};

// The block devices the system needs: those under its root, /usr, /boot,
// /boot/efi and /efi mounts and its active swaps, and everything they lie on:
// their disks, the devices a dm or md device is built on, and the device that
// holds a loop device's backing file (or a swap file).
std::set<std::string> SystemDevices(const SystemDiskFacts& facts);

// Whether the device `name` is one of `system`, or lies on one: its disk, or
// what it is built on. A loop device's backing file is not followed here: a
// loop over an image file on the root file system changes the file only.
bool OnSystemDisk(const SystemDiskFacts& facts, const std::set<std::string>& system, const std::string& name);

// The kernel name of the device numbered "major:minor", if sysfs lists one.
std::optional<std::string> BlockNamed(const SystemDiskFacts& facts, const std::string& dev);

// Reads the facts from <procRoot>/self/mountinfo, <procRoot>/swaps and
// <sysfsRoot>/class/block ("/proc", "/sys"; a fake tree in tests).
SystemDiskFacts ReadSystemDiskFacts(const std::filesystem::path& procRoot, const std::filesystem::path& sysfsRoot);

}  // namespace kallowen
