#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/windows_path.h"
#include "text/display_text.h"
#include "text/format_size.h"
#include "volume/console_disk_probe.h"
#include "volume/drive_list.h"
#include "volume/geometry.h"
#include "volume/physical_drives.h"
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

// Physical drives are numbered from 0; numbers of drives taken out stay free,
// so the search goes past gaps, up to this many.
constexpr DWORD kPhysicalDrivesLooked = 64;

// A handle for asking a device (access 0: no right to read it needed), or INVALID_HANDLE_VALUE.
HANDLE OpenForQueries(const std::string& path) {
  const std::optional<std::wstring> wide = WindowsPath(path);
  if (!wide) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Vendor and product, and whether the medium is removable or on USB.
void AddDescriptor(HANDLE drive, PhysicalDriveFacts& facts) {
  alignas(STORAGE_DEVICE_DESCRIPTOR) windows::StorageDescriptorBuffer buffer{};
  DWORD returned = 0;
  const STORAGE_DEVICE_DESCRIPTOR* descriptor = windows::QueryStorageDescriptor(drive, buffer, returned);
  if (descriptor == nullptr) return;
  facts.removable = descriptor->RemovableMedia != 0 || descriptor->BusType == BusTypeUsb;
  for (const DWORD offset : {descriptor->VendorIdOffset, descriptor->ProductIdOffset}) {
    if (offset == 0 || offset >= returned) continue;
    std::string field;
    for (DWORD i = offset; i < returned && buffer[i] != 0; ++i) field += static_cast<char>(buffer[i]);
    if (!facts.model.empty() && !field.empty()) facts.model += ' ';
    facts.model += field;
  }
}

// The physical drives that hold no lettered volume (`withLetters`: the disks
// the lettered ones lie on) and a console disk, as the drive list shows them.
std::vector<Drive> LetterlessConsoleDisks(const std::set<DWORD>& withLetters) {
  std::vector<PhysicalDriveFacts> facts;
  for (DWORD number = 0; number < kPhysicalDrivesLooked; ++number) {
    PhysicalDriveFacts fact;
    fact.number = number;
    const std::string path = PhysicalDrivePath(number);
    const HANDLE drive = OpenForQueries(path);
    if (drive == INVALID_HANDLE_VALUE) continue;  // no such drive
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    if (DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, &returned,
                        nullptr) &&
        geometry.DiskSize.QuadPart > 0) {
      fact.sizeBytes = static_cast<std::uint64_t>(geometry.DiskSize.QuadPart);
    }
    AddDescriptor(drive, fact);
    CloseHandle(drive);
    fact.holdsALetter = withLetters.count(number) != 0;
    // Only a drive without a letter is read: the system's own disks have one. Reading
    // a drive takes an administrator; one that cannot be read is not listed.
    if (!fact.holdsALetter && fact.sizeBytes != 0) {
      const ConsoleDisk disk = ProbeConsoleDisk(path, SystemAccess());
      fact.consoleDisk = disk.isConsoleDisk;
      fact.locked = disk.locked;
    }
    facts.push_back(std::move(fact));
  }
  return PhysicalConsoleDisks(std::move(facts));
}

}  // namespace

// The logical drives as Windows assigns them, in letter order. An entry reads
// "f: 61.9 MiB  STICK": letter, colon, then the size and the volume label
// where they are known. After them the console disks that have no letter
// (PhysicalConsoleDisks).
DriveList ListDrives() {
  windows::QuietDriveErrors quiet;
  DriveList list;
  std::array<wchar_t, 26 * 4 + 1> roots{};
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  if (length == 0 || length > roots.size()) return list;

  const char current = WorkingDirectoryLetter();
  // Each lettered volume's disks, asked once: whether it is on the system
  // disk, and which physical drives have a letter already.
  const std::set<DWORD> systemDisks = windows::WindowsFolderDisks();
  std::set<DWORD> withLetters;
  for (const wchar_t* root = roots.data(); *root != 0; root += std::char_traits<wchar_t>::length(root) + 1) {
    Drive drive;
    drive.letter = LowerLetter(root[0]);
    if (drive.letter == 0) continue;
    drive.name = std::string(1, drive.letter) + ":";
    drive.volumePath = MakeVolumePath(drive.letter);
    drive.model = EscapeForDisplay(VolumeLabel(root));
    drive.sizeBytes = DriveBytes(root, drive.volumePath);
    drive.removable = GetDriveTypeW(root) == DRIVE_REMOVABLE;
    const std::set<DWORD> disks = windows::DisksOfVolume(drive.volumePath);
    drive.systemDisk = std::any_of(disks.begin(), disks.end(), [&](DWORD disk) { return systemDisks.count(disk) != 0; });
    withLetters.insert(disks.begin(), disks.end());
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
  for (Drive& drive : LetterlessConsoleDisks(withLetters)) list.drives.push_back(std::move(drive));
  if (list.initial < 0 && !list.drives.empty()) list.initial = 0;
  return list;
}

}  // namespace kallowen
