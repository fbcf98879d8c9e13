#include "core/stdio_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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
int StatPath(const std::string& path, StatInfo& info) { return _stat64(path.c_str(), &info); }
int StatFile(std::FILE* file, StatInfo& info) { return _fstat64(_fileno(file), &info); }

// Older C runtimes know no "x" in fopen modes: create exclusively by hand.
std::FILE* OpenExclusive(const std::string& path) {
  const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) _close(fd);
  return file;
}
#else
using StatInfo = struct stat;
int StatPath(const std::string& path, StatInfo& info) { return stat(path.c_str(), &info); }
int StatFile(std::FILE* file, StatInfo& info) { return fstat(fileno(file), &info); }
#endif

StdioFile::Kind KindOfMode(unsigned mode) {
  if (S_ISREG(mode)) return StdioFile::Kind::Regular;
  if (S_ISDIR(mode)) return StdioFile::Kind::Directory;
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
#ifdef _WIN32
  if (std::string_view(mode) == "wxb") {
    file_ = OpenExclusive(path);
    if (file_ == nullptr) return Outcome::Failure(Status::OpenFailed, path, errno);
    return Outcome::Success();
  }
#endif
  file_ = std::fopen(path.c_str(), mode);
  if (file_ == nullptr) return Outcome::Failure(Status::OpenFailed, path, errno);
  return Outcome::Success();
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

StdioFile::Kind KindOfPath(const std::string& path) {
#ifdef _WIN32
  // "\\.\f:" and other device paths: stat knows nothing of them.
  if (path.rfind("\\\\.\\", 0) == 0) return StdioFile::Kind::Other;
#endif
  StatInfo info {};
  if (StatPath(path, info) != 0) return StdioFile::Kind::Missing;
  return KindOfMode(static_cast<unsigned>(info.st_mode));
}

void SyncDirectory(const std::string& directory) {
#ifndef _WIN32
  const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
#else
  (void)directory;
#endif
}

}  // namespace kallowen
