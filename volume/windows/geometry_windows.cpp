/*
 * Asks Windows for a disk's geometry through a handle opened for this one query and closed before
 * the answer is returned. A path that does not convert, a failed open and a failed query all give
 * nullopt.
 */
#include <windows.h>
#include <winioctl.h>

#include "core/windows_path.h"
#include "volume/geometry.h"

namespace kallowen {

// An 8-byte cylinder count and four 4-byte fields: 8 + 16 = 24.
static_assert(sizeof(DISK_GEOMETRY) == 24, "the record the geometry query fills");

std::optional<DiskGeometry> QueryGeometry(const std::string& volumePath, const AccessContext& /*context*/) {
  DISK_GEOMETRY record{};
  DWORD returned = 0;
  const std::optional<std::wstring> wide = WindowsPath(volumePath);
  if (!wide) return std::nullopt;
  // Access 0: a handle for asking the device, which needs no right to read it.
  const HANDLE handle = CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    if (!DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &record, sizeof record,
                         &returned, nullptr)) {
      record = {};
      returned = 0;
    }
    CloseHandle(handle);
  }
  // Still 0 when the open failed, reset to 0 when the query did.
  if (returned == 0) return std::nullopt;
  return DiskGeometry{static_cast<std::uint64_t>(record.Cylinders.QuadPart), record.TracksPerCylinder,
                      record.SectorsPerTrack, record.BytesPerSector};
}

}  // namespace kallowen
