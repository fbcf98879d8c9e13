// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: folders and files opened by handle without following reparse
// points, and shared for reading and writing but never for deleting: while a
// folder's handle is open (and each child holds its parent's) nothing on the
// way down can be renamed, removed or replaced by a link, so a name opened
// below it by its full path is the one listed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <ctime>

#include "core/host_folder.h"
#include "core/windows_path.h"

namespace kallowen {
namespace {

constexpr std::uint64_t kWindowsToUnixSeconds = 11644473600ULL;

std::time_t SecondsOfFileTime(const FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<std::time_t>(ticks / 10000000ULL - kWindowsToUnixSeconds);
}

bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

// Opens `path` as itself (a reparse point not followed); `folder` for a
// folder. Shares no delete: what is held stays where it is.
HANDLE OpenOwn(const std::wstring& path, bool folder) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
}

// What a handle opened by OpenOwn is; SymbolicLink where it is a link or a
// junction, SourceChanged where it is not the kind wanted.
Outcome CheckKind(HANDLE handle, const std::wstring& wide, const std::string& path, bool folder,
                  BY_HANDLE_FILE_INFORMATION& info) {
  if (!GetFileInformationByHandle(handle, &info)) return Outcome::WindowsFailure(Status::OpenFailed, path, GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      if (IsLinkTag(found.dwReserved0)) return Outcome::Failure(Status::SymbolicLink, path);
    }
  }
  const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isFolder != folder) return Outcome::Failure(Status::SourceChanged, path);
  if (!folder && GetFileType(handle) != FILE_TYPE_DISK) return Outcome::Failure(Status::SpecialFile, path);
  return Outcome::Success();
}

HostFileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

HostFolder::~HostFolder() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

Outcome HostFolder::OpenTop(const std::string& path, std::shared_ptr<HostFolder>& folder) {
  const std::optional<std::wstring> wide = WindowsPath(path);
  if (!wide) return Outcome::Failure(Status::NameNotUtf8, path);
  // The top as given, a link followed (as cp follows one); shares no delete.
  const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Outcome::WindowsFailure(Status::OpenFailed, path, GetLastError());
  auto made = std::make_shared<HostFolder>();
  made->path_ = path;
  made->handle_ = handle;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return Outcome::WindowsFailure(Status::OpenFailed, path, GetLastError());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Outcome::Failure(Status::NotAByteStream, path, ENOTDIR);
  made->id_ = IdOf(info);
  folder = std::move(made);
  return Outcome::Success();
}

Outcome HostFolder::OpenFolder(const std::string& name, std::shared_ptr<HostFolder>& child) {
  auto made = std::make_shared<HostFolder>();
  made->path_ = HostPathBelow(path_, name);
  const std::optional<std::wstring> wide = WindowsPath(made->path_);
  if (!wide) return Outcome::Failure(Status::NameNotUtf8, made->path_);
  const HANDLE handle = OpenOwn(*wide, true);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Outcome::Failure(Status::SourceChanged, made->path_, ENOENT);
    }
    return Outcome::WindowsFailure(Status::OpenFailed, made->path_, error);
  }
  made->handle_ = handle;
  BY_HANDLE_FILE_INFORMATION info{};
  if (Outcome kind = CheckKind(handle, *wide, made->path_, true, info); !kind.ok()) return kind;
  made->id_ = IdOf(info);
  made->parent_ = shared_from_this();
  child = std::move(made);
  return Outcome::Success();
}

Outcome HostFolder::List(std::vector<HostEntry>& entries) const {
  entries.clear();
  const std::optional<std::wstring> pattern = WindowsPath(HostPathBelow(path_, "*"));
  if (!pattern) return Outcome::Failure(Status::NameNotUtf8, path_);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Outcome::Success();  // a drive's empty root has no "." either
    return Outcome::WindowsFailure(Status::ReadFailed, path_, error);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    HostEntry entry{Utf8Text(name), HostFolderEntry::Kind::File, 0, LocalStampOf(SecondsOfFileTime(found.ftLastWriteTime)),
                    {}};
    const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Other reparse points (a file kept in the cloud, a deduplicated one) are the files they stand for.
    if (reparse && IsLinkTag(found.dwReserved0)) {
      entry.kind = HostFolderEntry::Kind::Link;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.kind = HostFolderEntry::Kind::Folder;
    } else {
      entry.sizeBytes = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Outcome::WindowsFailure(Status::ReadFailed, path_, error);
  return Outcome::Success();
}

Outcome HostFolder::OpenFile(const std::string& name, StdioFile& file, HostEntry& facts) const {
  const std::string path = HostPathBelow(path_, name);
  const std::optional<std::wstring> wide = WindowsPath(path);
  if (!wide) return Outcome::Failure(Status::NameNotUtf8, path);
  const HANDLE handle = OpenOwn(*wide, false);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Outcome::Failure(Status::SourceChanged, path, ENOENT);
    }
    // A folder opened without backup semantics is refused for access.
    return Outcome::WindowsFailure(Status::OpenFailed, path, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (Outcome kind = CheckKind(handle, *wide, path, false, info); !kind.ok()) {
    CloseHandle(handle);
    return kind;
  }
  facts = {name, HostFolderEntry::Kind::File,
           (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
           LocalStampOf(SecondsOfFileTime(info.ftLastWriteTime)), IdOf(info)};
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    const int error = errno;
    CloseHandle(handle);
    return Outcome::Failure(Status::OpenFailed, path, error);
  }
  return file.Adopt(descriptor, path, "rb");
}

}  // namespace kallowen
