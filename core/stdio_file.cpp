#include "core/stdio_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <optional>

#include "core/windows_path.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kallowen {
namespace {

int SeekFile(std::FILE* file, std::uint64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), whence);
#else
  return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t TellFile(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

int SyncFile(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file));
#else
  return fsync(fileno(file));
#endif
}

#ifdef _WIN32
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
int StatFile(std::FILE* file, StatInfo& info) { return _fstat64(_fileno(file), &info); }
std::FILE* OpenStream(const std::string& path, const char* mode) {
  std::wstring wide;
  if (!Widened(path, wide)) return nullptr;
  return _wfopen(wide.c_str(), WideText(mode).c_str());
}
std::FILE* StreamOf(int descriptor, const char* mode) { return _fdopen(descriptor, mode); }
void CloseDescriptor(int descriptor) { _close(descriptor); }

// "\\.\f:", "\\.\PhysicalDrive1": the device namespace with nothing after the
// device's name. "\\.\C:\x.img" is a file in that namespace.
bool NamesADevice(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() < 5 || !separator(path[0]) || !separator(path[1]) || path[2] != '.' || !separator(path[3])) {
    return false;
  }
  return path.find_first_of("\\/", 4) == std::string::npos;
}
#else
using StatInfo = struct stat;
int StatPath(const std::string& path, StatInfo& info) { return stat(path.c_str(), &info); }
int StatFile(std::FILE* file, StatInfo& info) { return fstat(fileno(file), &info); }
std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
std::FILE* StreamOf(int descriptor, const char* mode) { return fdopen(descriptor, mode); }
void CloseDescriptor(int descriptor) { close(descriptor); }
#endif

// A name the system cannot be given (on Windows, one that is not UTF-8; some
// file systems refuse such names too) is not an ordinary failed open.
Outcome OpenFailure(const std::string& path, int error) {
  if (error == EILSEQ) return Outcome::Failure(Status::NameNotUtf8, path);
  return Outcome::Failure(Status::OpenFailed, path, error);
}

StdioFile::Kind KindOfMode(unsigned mode) {
  if (S_ISREG(mode)) return StdioFile::Kind::Regular;
  if (S_ISDIR(mode)) return StdioFile::Kind::Directory;
#ifdef S_ISBLK
  if (S_ISBLK(mode)) return StdioFile::Kind::BlockDevice;
#endif
  return StdioFile::Kind::Other;
}

}  // namespace

StdioFile::~StdioFile() {
  if (file_ != nullptr) std::fclose(file_);
}

Outcome StdioFile::Open(const std::string& path, const char* mode) {
  path_ = path;
  position_ = 0;
  errno = 0;
  file_ = OpenStream(path, mode);
  if (file_ == nullptr) return OpenFailure(path, errno);
  return Outcome::Success();
}

Outcome StdioFile::OpenRegular(const std::string& path, bool followLink) {
#ifdef _WIN32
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
#else
  path_ = path;
  position_ = 0;
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; cleared below.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    const int error = errno;
    struct stat own {};
    if (!followLink && error == ELOOP && lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
      return Outcome::Failure(Status::SymbolicLink, path);
    }
    return OpenFailure(path, error);
  }
  struct stat info {};
  Status refused = Status::Ok;
  int error = 0;
  if (fstat(fd, &info) != 0) {
    refused = Status::OpenFailed;
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refused = Status::NotAByteStream;
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    refused = Status::SpecialFile;
  } else if (const int now = fcntl(fd, F_GETFL); now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    refused = Status::OpenFailed;
    error = errno;
  }
  if (refused != Status::Ok) {
    close(fd);
    return Outcome::Failure(refused, path, error);
  }
  return Adopt(fd, path, "rb");
#endif
}

Outcome StdioFile::Adopt(int descriptor, const std::string& path, const char* mode) {
  path_ = path;
  position_ = 0;
  errno = 0;
  file_ = StreamOf(descriptor, mode);
  if (file_ != nullptr) return Outcome::Success();
  const int error = errno;
  CloseDescriptor(descriptor);
  return Outcome::Failure(Status::OpenFailed, path, error);
}

StdioFile::Kind StdioFile::StreamKind(std::uint64_t& regularBytes) const {
  StatInfo info {};
  regularBytes = 0;
  if (StatFile(file_, info) != 0) return Kind::Other;
  const Kind kind = KindOfMode(static_cast<unsigned>(info.st_mode));
  if (kind == Kind::Regular) regularBytes = static_cast<std::uint64_t>(info.st_size);
  return kind;
}

Outcome StdioFile::LengthBySeeking(std::uint64_t& bytes) {
  bytes = 0;
  errno = 0;
  if (SeekFile(file_, 0, SEEK_END) != 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  const std::int64_t end = TellFile(file_);
  if (end < 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  if (SeekFile(file_, 0, SEEK_SET) != 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  bytes = static_cast<std::uint64_t>(end);
  position_ = 0;
  return Outcome::Success();
}

Outcome StdioFile::Read(std::uint8_t* into, std::uint64_t bytes, std::uint64_t& got) {
  got = 0;
  while (got < bytes) {
    errno = 0;
    const std::size_t n = std::fread(into + got, 1, static_cast<std::size_t>(bytes - got), file_);
    got += n;
    position_ += n;
    if (n == 0) {
      if (std::ferror(file_)) return Outcome::Failure(Status::ReadFailed, path_, errno);
      break;  // end of stream
    }
  }
  return Outcome::Success();
}

Outcome StdioFile::SeekTo(std::uint64_t offset) {
  if (offset == position_) return Outcome::Success();
  errno = 0;
  if (SeekFile(file_, offset, SEEK_SET) != 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  position_ = offset;
  return Outcome::Success();
}

Outcome StdioFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (Outcome outcome = SeekTo(offset); !outcome.ok()) return outcome;
  errno = 0;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_);
  position_ += written;
  if (written != bytes.size()) return Outcome::Failure(Status::WriteFailed, path_, errno);
  return Outcome::Success();
}

Outcome StdioFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (Outcome outcome = SeekTo(offset); !outcome.ok()) return outcome;
  std::uint64_t got = 0;
  if (Outcome outcome = Read(into.data(), into.size(), got); !outcome.ok()) return outcome;
  if (got != into.size()) return Outcome::Failure(Status::ReadFailed, path_);
  return Outcome::Success();
}

Outcome StdioFile::Flush() {
  errno = 0;
  // A buffered write that fails (a full disk) shows up here.
  if (std::fflush(file_) != 0) return Outcome::Failure(Status::WriteFailed, path_, errno);
  errno = 0;
  if (SyncFile(file_) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return Outcome::Failure(Status::FlushFailed, path_, errno);
  }
  return Outcome::Success();
}

Outcome StdioFile::Close() {
  if (file_ == nullptr) return Outcome::Success();
  errno = 0;
  const int result = std::fclose(file_);
  file_ = nullptr;
  if (result != 0) return Outcome::Failure(Status::FlushFailed, path_, errno);
  return Outcome::Success();
}

FileFacts FactsOfPath(const std::string& path) {
  FileFacts facts;
#ifdef _WIN32
  // stat knows nothing of devices; "\\.\f:" is a volume.
  if (NamesADevice(path)) {
    facts.kind = StdioFile::Kind::BlockDevice;
    return facts;
  }
#endif
  StatInfo info {};
  if (StatPath(path, info) != 0) return facts;
  facts.kind = KindOfMode(static_cast<unsigned>(info.st_mode));
  facts.permissions = static_cast<std::uint32_t>(info.st_mode) & 07777u;
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
  facts.group = static_cast<std::uint32_t>(info.st_gid);
  return facts;
}

#ifdef _WIN32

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

#else

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

#endif

}  // namespace kallowen
