// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a path in UTF-16 through WindowsPath, with "\\?\" where its full
// path is long; a folder listed by the find calls, which take that form.
#include <windows.h>

#include "core/host_path.h"
#include "core/windows_path.h"

namespace kallowen {

namespace fs = std::filesystem;

fs::path HostPath(const std::string& utf8) {
  std::optional<std::wstring> wide = WindowsPath(utf8);
  return fs::path(wide ? std::move(*wide) : WideText(utf8));
}

fs::path TypedPath(const std::string& utf8) { return fs::path(WideText(utf8)); }

std::string Utf8OfHostPath(const fs::path& path) {
  const std::wstring& wide = path.native();
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) return Utf8Text(L"\\\\" + wide.substr(8));
  if (wide.rfind(L"\\\\?\\", 0) == 0) return Utf8Text(wide.substr(4));
  return Utf8Text(wide);
}

std::string HostPathBelow(const std::string& folder, std::string_view relative) {
  std::string below(relative);
  for (char& c : below) {
    if (c == '/') c = '\\';
  }
  // "C:" alone is the current folder on drive C:, and "C:name" a name in it.
  const bool ends = folder.empty() || folder.back() == '\\' || folder.back() == '/' ||
                    (folder.size() == 2 && folder.back() == ':');
  return ends ? folder + below : folder + "\\" + below;
}

Outcome ListHostFolder(const std::string& folder, std::vector<HostFolderEntry>& entries) {
  entries.clear();
  const std::optional<std::wstring> pattern = WindowsPath(HostPathBelow(folder, "*"));
  if (!pattern) return Outcome::Failure(Status::NameNotUtf8, folder);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Outcome::Success();  // a drive's empty root has no "." either
    return Outcome::WindowsFailure(Status::ReadFailed, folder, error);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    HostFolderEntry entry{Utf8Text(name), HostFolderEntry::Kind::File};
    const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Other reparse points (a file kept in the cloud, a deduplicated one) are the files they stand for.
    if (reparse && (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      entry.kind = HostFolderEntry::Kind::Link;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.kind = HostFolderEntry::Kind::Folder;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Outcome::WindowsFailure(Status::ReadFailed, folder, error);
  return Outcome::Success();
}

}  // namespace kallowen
