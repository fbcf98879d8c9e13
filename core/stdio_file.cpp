#include "core/stdio_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "core/wide_path.h"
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
int StatPath(const std::string& path, StatInfo& info) { return _wstat64(WidePath(path).c_str(), &info); }
int StatFile(std::FILE* file, StatInfo& info) { return _fstat64(_fileno(file), &info); }
std::FILE* OpenStream(const std::string& path, const char* mode) {
  return _wfopen(WidePath(path).c_str(), WidePath(mode).c_str());
}
std::FILE* StreamOf(int descriptor) { return _fdopen(descriptor, "w+b"); }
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
std::FILE* StreamOf(int descriptor) { return fdopen(descriptor, "w+b"); }
void CloseDescriptor(int descriptor) { close(descriptor); }
#endif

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
  if (file_ == nullptr) return Outcome::Failure(Status::OpenFailed, path, errno);
  return Outcome::Success();
}

Outcome StdioFile::Adopt(int descriptor, const std::string& path) {
  path_ = path;
  position_ = 0;
  errno = 0;
  file_ = StreamOf(descriptor);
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
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
  errno = 0;
  const int descriptor = _wopen(WidePath(path).c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT,
                                _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return Outcome::Failure(Status::OpenFailed, path, errno);
  return file.Adopt(descriptor, path);
}

Outcome RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Outcome::Success();
  }
  return Outcome::WindowsFailure(Status::ReplaceFailed, to, GetLastError());
}

void RemoveFile(const std::string& path) { _wunlink(WidePath(path).c_str()); }

std::string ResolveLinks(const std::string& path) { return path; }

void SyncDirectory(const std::string&) {}

#else

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Outcome CreateLike(StdioFile& file, const std::string& path, const FileFacts& like) {
  const bool replacing = like.kind != StdioFile::Kind::Missing;
  // The old file's bits from the first moment: the umask may only narrow them,
  // and fchmod below widens them back to exactly the old ones.
  const mode_t mode = replacing ? static_cast<mode_t>(like.permissions & 0777u) : 0666;
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (descriptor < 0) return Outcome::Failure(Status::OpenFailed, path, errno);
  if (replacing) {
    // Owner first: a change of owner clears the set-user-ID and set-group-ID
    // bits, which the fchmod then restores. Only root may give a file away
    // (EPERM otherwise), and then the file stays the writer's.
    if (fchown(descriptor, like.owner, like.group) != 0 && errno != EPERM) {
      const int error = errno;
      close(descriptor);
      unlink(path.c_str());
      return Outcome::Failure(Status::OpenFailed, path, error);
    }
    if (fchmod(descriptor, static_cast<mode_t>(like.permissions)) != 0) {
      const int error = errno;
      close(descriptor);
      unlink(path.c_str());
      return Outcome::Failure(Status::OpenFailed, path, error);
    }
  }
  return file.Adopt(descriptor, path);
}

Outcome RenameOver(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Outcome::Failure(Status::ReplaceFailed, to, errno);
  return Outcome::Success();
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

std::string ResolveLinks(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  std::free(resolved);
  return result;
}

void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

#endif

}  // namespace kallowen
