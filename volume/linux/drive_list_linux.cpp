/*
 * Runs ListDrivesFrom on the system's own /sys and /dev.
 */
#include <sys/stat.h>

#include "volume/drive_list.h"
#include "volume/linux/sysfs_drives.h"

namespace kallowen {

DriveList ListDrives() {
  std::optional<std::uint64_t> workingDirDevice;
  struct stat info {};
  // If this fails, the first drive is preselected.
  if (stat(".", &info) == 0) workingDirDevice = static_cast<std::uint64_t>(info.st_dev);
  return ListDrivesFrom("/sys", "/dev", workingDirDevice);
}

}  // namespace kallowen
