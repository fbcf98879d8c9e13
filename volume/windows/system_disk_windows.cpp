#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <set>
#include <string>

#include "volume/physical_drives.h"
#include "volume/system_disk.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

// The drives under the volume that holds the Windows folder (the boot volume).
std::set<DWORD> WindowsDisks() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return {};
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(folder, root, MAX_PATH)) return {};
  if (std::iswalpha(root[0]) == 0 || root[1] != L':') return {};
  return windows::DisksOfVolume(std::string("\\\\.\\") + static_cast<char>(root[0]) + ":");
}

class RunningSystem final : public SystemDiskCheck {
 public:
  bool IsSystemDisk(const std::string& volumePath) override {
    if (!windows::IsDevicePath(volumePath)) return false;  // a file: its file system keeps it apart
    std::set<DWORD> disks;
    if (const std::optional<std::uint32_t> number = PhysicalDriveNumber(volumePath)) {
      disks.insert(*number);
    } else {
      std::string device = volumePath;
      if (device.size() > 4 && device.back() == '\\') device.pop_back();  // "\\.\f:\" names the same volume
      disks = windows::DisksOfVolume(device);
    }
    if (disks.empty()) return false;
    const std::set<DWORD> system = WindowsDisks();
    return std::any_of(disks.begin(), disks.end(), [&](DWORD disk) { return system.count(disk) != 0; });
  }
};

}  // namespace

SystemDiskCheck& RunningSystemDisk() {
  static RunningSystem check;
  return check;
}

}  // namespace kallowen
