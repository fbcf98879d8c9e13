#include <sys/stat.h>

#include "volume/drive_list.h"
#include "volume/linux/sysfs_drives.h"
#include "volume/linux/system_disk_facts.h"

namespace kallowen {

DriveList ListDrives() {
  std::optional<std::uint64_t> workingDirDevice;
  struct stat info {};
  if (stat(".", &info) == 0) workingDirDevice = static_cast<std::uint64_t>(info.st_dev);
  DriveList list = ListDrivesFrom("/sys", "/dev", workingDirDevice);
  // Read once for the whole list: each drive is one of the names sysfs gave.
  const SystemDiskFacts facts = ReadSystemDiskFacts("/proc", "/sys");
  const std::set<std::string> system = SystemDevices(facts);
  for (Drive& drive : list.drives) drive.systemDisk = OnSystemDisk(facts, system, drive.name);
  return list;
}

}  // namespace kallowen
