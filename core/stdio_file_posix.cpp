// SPDX-License-Identifier: GPL-3.0-or-later
// StdioFile's calls on POSIX systems: 64-bit offsets are the plain calls'
// (off_t), and a file is told apart by its stat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/stdio_file.h"
#include "core/stdio_file_system.h"

namespace kallowen {

namespace stdio_system {

int SeekFile(std::FILE* file, std::uint64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence);
}
std::int64_t TellFile(std::FILE* file) { return ftello(file); }
// Works on the descriptor beneath the stream, so data still in the stream's buffer is not covered.
int SyncFile(std::FILE* file) { return fsync(fileno(file)); }
std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
// A failed fdopen leaves the descriptor open and with the caller, which is why Adopt closes it.
std::FILE* StreamOf(int descriptor, const char* mode) { return fdopen(descriptor, mode); }
void CloseDescriptor(int descriptor) { close(descriptor); }

}  // namespace stdio_system

using namespace stdio_system;

// Opens first and then examines the descriptor instead of the path, so the file that was checked
// is the file that is read, even if the name is pointed elsewhere in between.
Outcome StdioFile::OpenRegular(const std::string& path, bool followLink) {
  path_ = path;
  position_ = 0;
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; cleared below.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    // Saved at once, because the lstat below may change errno.
    const int error = errno;
    struct stat own {};
    // ELOOP also comes from too many links among the parent folders, so lstat confirms that the
    // last component itself is a link.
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
    // Supplied by hand: fstat succeeded, so errno holds nothing about this refusal.
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    refused = Status::SpecialFile;
  } else if (const int now = fcntl(fd, F_GETFL); now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    // The flags are read and written back with only O_NONBLOCK removed, which leaves the others as
    // they were.
    refused = Status::OpenFailed;
    error = errno;
  }
  if (refused != Status::Ok) {
    // Each refusal passes through here, so the descriptor is closed in one place. Beyond this
    // point Adopt owns it, also when it fails.
    close(fd);
    return Outcome::Failure(refused, path, error);
  }
  return Adopt(fd, path, "rb");
}

StdioFile::Kind StdioFile::StreamKind(std::uint64_t& regularBytes) const {
  struct stat info {};
  regularBytes = 0;
  if (fstat(fileno(file_), &info) != 0) return Kind::Other;
  const Kind kind = KindOfMode(static_cast<unsigned>(info.st_mode));
  // Other kinds leave the length at 0, so a caller must look at the kind before trusting it.
  if (kind == Kind::Regular) regularBytes = static_cast<std::uint64_t>(info.st_size);
  return kind;
}

FileFacts FactsOfPath(const std::string& path) {
  FileFacts facts;
  struct stat info {};
  // Any failure of stat, such as a folder that may not be searched, yields the default kind
  // Missing, not just a name that does not exist.
  if (stat(path.c_str(), &info) != 0) return facts;
  facts.kind = KindOfMode(static_cast<unsigned>(info.st_mode));
  // Drops the file type bits: 0100644 becomes 0644.
  facts.permissions = static_cast<std::uint32_t>(info.st_mode) & 07777u;
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
  facts.group = static_cast<std::uint32_t>(info.st_gid);
  return facts;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  // Two equal paths still give false when nothing exists there.
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  // Inode numbers are unique only within one device, so both must agree.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace kallowen
