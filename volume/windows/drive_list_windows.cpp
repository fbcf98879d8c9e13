#include <windows.h>

#include <array>
#include <string>

#include "core/windows_path.h"
#include "text/display_text.h"
#include "text/format_size.h"
#include "volume/drive_list.h"
#include "volume/geometry.h"
#include "volume/system_disk.h"
#include "volume/volume_path.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

// The label as UTF-8, through the wide call: the ANSI one loses whatever the
// code page lacks.
std::string VolumeLabel(const std::wstring& root) {
  std::array<wchar_t, MAX_PATH + 1> label{};
  if (!GetVolumeInformationW(root.c_str(), label.data(), static_cast<DWORD>(label.size()), nullptr, nullptr, nullptr,
                             nullptr, 0)) {
    return {};
  }
  return Utf8Text(label.data());
}

// The size of the file system where one is mounted; else the size the disk
// geometry gives (a FATX stick has no file system Windows knows).
std::uint64_t DriveBytes(const std::wstring& root, const std::string& volumePath) {
  ULARGE_INTEGER total{};
  if (GetDiskFreeSpaceExW(root.c_str(), nullptr, &total, nullptr) && total.QuadPart != 0) {
    return total.QuadPart;
  }
  const std::optional<DiskGeometry> geometry = QueryGeometry(volumePath, SystemAccess());
  return geometry ? DiskSizeOf(*geometry) : 0;
}

// Drive letters are ASCII: 'A' to 'Z', in either case.
char LowerLetter(wchar_t letter) {
  if (letter >= L'A' && letter <= L'Z') return static_cast<char>(letter - L'A' + 'a');
  if (letter >= L'a' && letter <= L'z') return static_cast<char>(letter);
  return 0;
}

char WorkingDirectoryLetter() {
  // Only the letter matters, but a folder may be longer than MAX_PATH.
  const DWORD units = GetCurrentDirectoryW(0, nullptr);
  if (units < 3) return 0;
  std::wstring directory(units, L'\0');
  const DWORD length = GetCurrentDirectoryW(units, directory.data());
  if (length < 2 || length >= units || directory[1] != L':') return 0;
  return LowerLetter(directory[0]);
}

}  // namespace

// The logical drives as Windows assigns them, in letter order. An entry reads
// "f: STICK  61.9 MiB": letter, colon, then the volume label and the size
// where they are known.
DriveList ListDrives() {
  windows::QuietDriveErrors quiet;
  DriveList list;
  std::array<wchar_t, 26 * 4 + 1> roots{};
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  if (length == 0 || length > roots.size()) return list;

  const char current = WorkingDirectoryLetter();
  for (const wchar_t* root = roots.data(); *root != 0; root += std::char_traits<wchar_t>::length(root) + 1) {
    Drive drive;
    drive.letter = LowerLetter(root[0]);
    if (drive.letter == 0) continue;
    drive.name = std::string(1, drive.letter) + ":";
    drive.volumePath = MakeVolumePath(drive.letter);
    drive.model = EscapeForDisplay(VolumeLabel(root));
    drive.sizeBytes = DriveBytes(root, drive.volumePath);
    drive.removable = GetDriveTypeW(root) == DRIVE_REMOVABLE;
    drive.systemDisk = RunningSystemDisk().IsSystemDisk(drive.volumePath);
    // The size before the label: a narrow list cuts the end, and the size tells a stick from a disk.
    drive.text = drive.name;
    const char* separator = " ";
    if (drive.sizeBytes != 0) {
      drive.text += separator + FormatSize(drive.sizeBytes);
      separator = "  ";
    }
    if (!drive.model.empty()) drive.text += separator + drive.model;
    if (drive.letter == current) list.initial = static_cast<int>(list.drives.size());
    list.drives.push_back(std::move(drive));
  }
  if (list.initial < 0 && !list.drives.empty()) list.initial = 0;
  return list;
}

}  // namespace kallowen
