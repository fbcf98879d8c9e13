// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a path in UTF-16 through WindowsPath, with "\\?\" where its full
// path is long; a folder listed by the find calls, which take that form.
#include <windows.h>

#include <cerrno>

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

HostFacts HostFactsOf(const std::string& utf8) {
  HostFacts facts;
  facts.missing = Outcome::Failure(Status::OpenFailed, utf8, ENOENT);
  const std::optional<std::wstring> wide = WindowsPath(utf8);
  if (!wide) {
    facts.missing = Outcome::Failure(Status::NameNotUtf8, utf8);
    return facts;
  }
  // An open follows a link as stat does; backup semantics open a folder too.
  const HANDLE handle = CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      facts.missing = Outcome::WindowsFailure(Status::OpenFailed, utf8, error);
    }
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  facts.missing = Outcome::Success();
  if (!known || type != FILE_TYPE_DISK) {
    facts.kind = HostFacts::Kind::Other;  // a console, a pipe, a volume
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    facts.kind = HostFacts::Kind::Folder;
  } else {
    facts.kind = HostFacts::Kind::File;
    facts.sizeBytes = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return facts;
}

Outcome MakeHostFolders(const std::string& folder) {
  const HostFacts facts = HostFactsOf(folder);
  if (facts.kind == HostFacts::Kind::Folder) return Outcome::Success();
  if (facts.kind != HostFacts::Kind::Missing) return Outcome::Failure(Status::OpenFailed, folder, EEXIST);
  // The folder it goes in first, up to a root ("C:\", "\\server\share\") or the working folder.
  const fs::path typed = TypedPath(folder);
  const fs::path parent = (typed.has_filename() ? typed : typed.parent_path()).parent_path();
  if (parent.has_relative_path() && parent != typed) {
    if (Outcome made = MakeHostFolders(Utf8OfHostPath(parent)); !made.ok()) {
      made.path = folder;
      return made;
    }
  }
  const std::optional<std::wstring> wide = WindowsPath(folder);
  if (!wide) return Outcome::Failure(Status::NameNotUtf8, folder);
  if (CreateDirectoryW(wide->c_str(), nullptr)) return Outcome::Success();
  const DWORD error = GetLastError();
  // Made meanwhile by someone else is as good.
  if (error == ERROR_ALREADY_EXISTS && HostFactsOf(folder).kind == HostFacts::Kind::Folder) return Outcome::Success();
  return Outcome::WindowsFailure(Status::OpenFailed, folder, error);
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
