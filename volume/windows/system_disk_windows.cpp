#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>

#include "core/windows_path.h"
#include "volume/system_disk.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

// The physical drives (their numbers) a volume lies on: one, or several for
// a volume spanning disks. Opened with no access rights, which the query needs
// none of, so an unprivileged user gets an answer too. None when it cannot tell.
std::set<DWORD> DisksOfVolume(const std::wstring& volumeDevice) {
  std::set<DWORD> disks;
  const HANDLE volume = CreateFileW(volumeDevice.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return disks;
  constexpr DWORD kMostExtents = 32;
  union {
    VOLUME_DISK_EXTENTS extents;
    unsigned char bytes[sizeof(VOLUME_DISK_EXTENTS) + (kMostExtents - 1) * sizeof(DISK_EXTENT)];
  } answer{};
  DWORD got = 0;
  if (DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &answer, sizeof answer, &got,
                      nullptr)) {
    const DWORD count = std::min(answer.extents.NumberOfDiskExtents, kMostExtents);
    for (DWORD i = 0; i < count; ++i) disks.insert(answer.extents.Extents[i].DiskNumber);
  }
  CloseHandle(volume);
  return disks;
}

// "\\.\PhysicalDrive2" names drive 2 itself.
bool PhysicalDriveNumber(const std::string& path, DWORD& number) {
  constexpr std::string_view kPrefix = "\\\\.\\physicaldrive";
  if (path.size() <= kPrefix.size()) return false;
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  DWORD value = 0;
  for (std::size_t i = kPrefix.size(); i < lower.size(); ++i) {
    if (lower[i] < '0' || lower[i] > '9') return false;
    value = value * 10 + static_cast<DWORD>(lower[i] - '0');
  }
  number = value;
  return true;
}

// The drives under the volume that holds the Windows folder (the boot volume).
std::set<DWORD> WindowsDisks() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return {};
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(folder, root, MAX_PATH)) return {};
  if (std::iswalpha(root[0]) == 0 || root[1] != L':') return {};
  return DisksOfVolume(std::wstring(L"\\\\.\\") + root[0] + L":");
}

class RunningSystem final : public SystemDiskCheck {
 public:
  bool IsSystemDisk(const std::string& volumePath) override {
    if (!windows::IsDevicePath(volumePath)) return false;  // a file: its file system keeps it apart
    std::set<DWORD> disks;
    if (DWORD number = 0; PhysicalDriveNumber(volumePath, number)) {
      disks.insert(number);
    } else {
      std::string device = volumePath;
      if (device.size() > 4 && device.back() == '\\') device.pop_back();  // "\\.\f:\" names the same volume
      disks = DisksOfVolume(WideText(device));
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
