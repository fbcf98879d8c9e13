#include <windows.h>

#include <array>
#include <cctype>

#include "volume/display_text.h"
#include "volume/drive_list.h"
#include "volume/geometry.h"
#include "volume/volume_path.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

// The label as UTF-8: the wide call, since the ANSI one loses whatever the
// code page lacks. Unpaired surrogates become U+FFFD.
std::string VolumeLabel(const std::string& root) {
  std::array<wchar_t, MAX_PATH + 1> label{};
  const std::wstring wideRoot(root.begin(), root.end());  // "f:\", ASCII
  if (!GetVolumeInformationW(wideRoot.c_str(), label.data(), static_cast<DWORD>(label.size()), nullptr, nullptr,
                             nullptr, nullptr, 0)) {
    return {};
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, label.data(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, label.data(), -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length - 1));
  return utf8;
}

// The size of the file system where one is mounted; else the size the disk
// geometry gives (a FATX stick has no file system Windows knows).
std::uint64_t DriveBytes(const std::string& root, const std::string& volumePath) {
  ULARGE_INTEGER total{};
  if (GetDiskFreeSpaceExA(root.c_str(), nullptr, &total, nullptr) && total.QuadPart != 0) {
    return total.QuadPart;
  }
  const std::optional<DiskGeometry> geometry = QueryGeometry(volumePath);
  return geometry ? DiskSizeOf(*geometry) : 0;
}

char Lower(char letter) { return static_cast<char>(std::tolower(static_cast<unsigned char>(letter))); }

char WorkingDirectoryLetter() {
  std::array<char, MAX_PATH + 1> directory{};
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(directory.size()), directory.data());
  if (length < 2 || length > directory.size() || directory[1] != ':') return 0;
  return Lower(directory[0]);
}

}  // namespace

// The logical drives as Windows assigns them, in letter order. An entry reads
// "f: STICK  61.9 MiB": letter, colon, then the volume label and the size
// where they are known.
DriveList ListDrives() {
  windows::QuietDriveErrors quiet;
  DriveList list;
  std::array<char, 26 * 4 + 1> roots{};
  const DWORD length = GetLogicalDriveStringsA(static_cast<DWORD>(roots.size()), roots.data());
  if (length == 0 || length > roots.size()) return list;

  const char current = WorkingDirectoryLetter();
  for (const char* root = roots.data(); *root != 0; root += std::char_traits<char>::length(root) + 1) {
    Drive drive;
    drive.letter = Lower(root[0]);
    drive.name = std::string(1, drive.letter) + ":";
    drive.volumePath = MakeVolumePath(drive.letter);
    drive.model = EscapeForDisplay(VolumeLabel(root));
    drive.sizeBytes = DriveBytes(root, drive.volumePath);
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
