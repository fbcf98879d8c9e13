// SPDX-License-Identifier: GPL-3.0-or-later
// StdioFile's calls on Windows: every path goes through the wide calls (so a
// name outside the ANSI code page opens, and a "\\?\" path too), offsets
// through the 64-bit calls, and a file's identity through its handle.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "core/stdio_file.h"
#include "core/stdio_file_system.h"
#include "core/stdio_file_windows.h"
#include "core/windows_path.h"

namespace kallowen {

namespace stdio_system {

int SeekFile(std::FILE* file, std::uint64_t offset, int whence) {
  return _fseeki64(file, static_cast<__int64>(offset), whence);
}
std::int64_t TellFile(std::FILE* file) { return _ftelli64(file); }
int SyncFile(std::FILE* file) { return _commit(_fileno(file)); }
std::FILE* StreamOf(int descriptor, const char* mode) { return _fdopen(descriptor, mode); }
void CloseDescriptor(int descriptor) { _close(descriptor); }

}  // namespace stdio_system

using namespace stdio_system;

namespace {

// The 64-bit stat: the plain one holds sizes below 2 GiB only.
using StatInfo = struct _stat64;

// A path for the wide calls; EILSEQ where it is not UTF-8 (StdioFile::Open
// tells that apart as Status::NameNotUtf8).
bool Widened(const std::string& path, std::wstring& wide) {
  std::optional<std::wstring> converted = WindowsPath(path);
  if (!converted) {
    errno = EILSEQ;
    return false;
  }
  wide = std::move(*converted);
  return true;
}

// What _wstat64 tells, from the calls that take a "\\?\" path (the C
// library's stat refuses one): a folder, a file and its length, or else
// whatever opens (a console, a pipe, NUL) as a character device.
int StatPath(const std::string& path, StatInfo& info) {
  std::wstring wide;
  if (!Widened(path, wide)) return -1;
  info = {};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.st_mode = static_cast<unsigned short>((folder ? _S_IFDIR : _S_IFREG) | (readOnly ? 0444 : 0666));
    info.st_size = static_cast<__int64>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return 0;
  }
  const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return -1;
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  info.st_mode = static_cast<unsigned short>(type == FILE_TYPE_DISK ? _S_IFREG | 0666 : _S_IFCHR | 0666);
  return 0;
}

// "\\.\f:", "\\.\PhysicalDrive1": the device namespace with nothing after the
// device's name. "\\.\C:\x.img" is a file in that namespace.
bool NamesADevice(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() < 5 || !separator(path[0]) || !separator(path[1]) || path[2] != '.' || !separator(path[3])) {
    return false;
  }
  return path.find_first_of("\\/", 4) == std::string::npos;
}

}  // namespace

std::FILE* stdio_system::OpenStream(const std::string& path, const char* mode) {
  std::wstring wide;
  if (!Widened(path, wide)) return nullptr;
  return _wfopen(wide.c_str(), WideText(mode).c_str());
}

Outcome StdioFile::OpenRegular(const std::string& path, bool followLink) {
  // The open follows a link; a tree's listing (std::filesystem, which sees
  // Windows' links) refuses links below the top before anything is opened.
  (void)followLink;
  if (Outcome outcome = Open(path, "rb"); !outcome.ok()) {
    if (KindOfPath(path) == Kind::Directory) outcome.status = Status::NotAByteStream;
    return outcome;
  }
  std::uint64_t bytes = 0;
  const Kind kind = StreamKind(bytes);
  if (kind == Kind::Regular) return Outcome::Success();
  (void)Close();
  return Outcome::Failure(kind == Kind::Directory ? Status::NotAByteStream : Status::SpecialFile, path);
}

StdioFile::Kind StdioFile::StreamKind(std::uint64_t& regularBytes) const {
  StatInfo info {};
  regularBytes = 0;
  if (_fstat64(_fileno(file_), &info) != 0) return Kind::Other;
  const Kind kind = KindOfMode(static_cast<unsigned>(info.st_mode));
  if (kind == Kind::Regular) regularBytes = static_cast<std::uint64_t>(info.st_size);
  return kind;
}

FileFacts FactsOfPath(const std::string& path) {
  FileFacts facts;
  // stat knows nothing of devices; "\\.\f:" is a volume.
  if (NamesADevice(path)) {
    facts.kind = StdioFile::Kind::BlockDevice;
    return facts;
  }
  StatInfo info {};
  if (StatPath(path, info) != 0) return facts;
  facts.kind = KindOfMode(static_cast<unsigned>(info.st_mode));
  facts.permissions = static_cast<std::uint32_t>(info.st_mode) & 07777u;
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
  facts.group = static_cast<std::uint32_t>(info.st_gid);
  return facts;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  // Windows' stat has no inode: the file index of an open handle is one.
  const auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    std::wstring wide;
    if (!Widened(path, wide)) return false;
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!identify(a, first) || !identify(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

Outcome CreateLike(StdioFile& file, const std::string& path, const FileFacts& like) {
  // Windows keeps no owner or mode bits beyond read-only, which a file being
  // written cannot have.
  (void)like;
  std::wstring wide;
  if (!Widened(path, wide)) return Outcome::Failure(Status::NameNotUtf8, path);
  // Shared for deleting: the console control handler removes the file while
  // this handle is still open (it goes when the handle closes).
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // As errno, so a caller trying another name sees the clash as on POSIX.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return Outcome::Failure(Status::OpenFailed, path, EEXIST);
    }
    return Outcome::WindowsFailure(Status::OpenFailed, path, error);
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    const int error = errno;
    CloseHandle(handle);
    DeleteFileW(wide.c_str());
    return Outcome::Failure(Status::OpenFailed, path, error);
  }
  return file.Adopt(descriptor, path);
}

Outcome RenameOver(const std::string& from, const std::string& to) {
  std::wstring wideFrom, wideTo;
  if (!Widened(from, wideFrom)) return Outcome::Failure(Status::NameNotUtf8, from);
  if (!Widened(to, wideTo)) return Outcome::Failure(Status::NameNotUtf8, to);
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Outcome::Success();
  }
  return Outcome::WindowsFailure(Status::ReplaceFailed, to, GetLastError());
}

void RemoveFile(const std::string& path) {
  if (std::wstring wide; Widened(path, wide)) DeleteFileW(wide.c_str());
}

std::string ResolveLinks(const std::string& path) { return path; }

void SyncDirectory(const std::string&) {}

}  // namespace kallowen
