/*
 * Tells whether a path lies on a disk that also holds the Windows folder. Both sides are reduced
 * to sets of physical disk numbers and one shared number is enough, so another partition of the
 * system disk counts too.
 */
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "volume/physical_drives.h"
#include "volume/system_disk.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

class RunningSystem final : public SystemDiskCheck {
 public:
  bool IsSystemDisk(const std::string& volumePath) override {
    if (!windows::IsDevicePath(volumePath)) return false;  // a file: its file system keeps it apart
    std::set<DWORD> disks;
    if (const std::optional<std::uint32_t> number = PhysicalDriveNumber(volumePath)) {
      disks.insert(*number);
    } else {
      std::string device = volumePath;
      // The length test leaves the bare four-character prefix whole.
      if (device.size() > 4 && device.back() == '\\') device.pop_back();  // "\\.\f:\" names the same volume
      disks = windows::DisksOfVolume(device);
    }
    if (disks.empty()) return false;
    const std::set<DWORD> system = windows::WindowsFolderDisks();
    return std::any_of(disks.begin(), disks.end(), [&](DWORD disk) { return system.count(disk) != 0; });
  }
};

}  // namespace

SystemDiskCheck& RunningSystemDisk() {
  // Built on the first call and shared by all callers; it holds no state.
  static RunningSystem check;
  return check;
}

}  // namespace kallowen
