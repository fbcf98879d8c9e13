// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: other file systems and partition tables by the signatures of
// core/contents (FAT, exFAT, NTFS, ext2/3/4, ISO 9660, MBR, GPT); an image
// file marked sparse has its stored ranges from FSCTL_QUERY_ALLOCATED_RANGES,
// so its holes are not read; any other file is read whole up to its first
// byte that is not 0.
#include <windows.h>
#include <winioctl.h>

#include "core/host_path.h"
#include "volume/medium_identify.h"

namespace kallowen {
namespace {

std::optional<std::vector<StoredRange>> AllocatedRanges(const std::string& path) {
  const HANDLE file = CreateFileW(HostPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION information{};
  std::optional<std::vector<StoredRange>> ranges;
  // Only a file marked sparse has holes to skip: any other is read whole.
  if (GetFileInformationByHandle(file, &information) && (information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0 &&
      GetFileSizeEx(file, &size)) {
    ranges.emplace();
    FILE_ALLOCATED_RANGE_BUFFER asked{};
    asked.Length.QuadPart = size.QuadPart;
    FILE_ALLOCATED_RANGE_BUFFER found[64];
    for (;;) {
      DWORD bytes = 0;
      const BOOL done = DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, found, sizeof found,
                                        &bytes, nullptr);
      if (!done && GetLastError() != ERROR_MORE_DATA) {
        ranges.reset();  // not told: the whole file is read
        break;
      }
      const DWORD count = bytes / sizeof found[0];
      for (DWORD i = 0; i < count; ++i) {
        ranges->push_back({static_cast<std::uint64_t>(found[i].FileOffset.QuadPart),
                           static_cast<std::uint64_t>(found[i].Length.QuadPart)});
      }
      if (done || count == 0) break;
      const LONGLONG next = found[count - 1].FileOffset.QuadPart + found[count - 1].Length.QuadPart;
      asked.Length.QuadPart -= next - asked.FileOffset.QuadPart;
      asked.FileOffset.QuadPart = next;
    }
  }
  CloseHandle(file);
  return ranges;
}

}  // namespace

ContentsProbes PlatformContentsProbes(const std::string& path, bool isDrive) {
  ContentsProbes probes;
  if (!isDrive) probes.storedRanges = [path] { return AllocatedRanges(path); };
  probes.sampled = isDrive;
  return probes;
}

}  // namespace kallowen
