#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "volume/raw_volume.h"

namespace kallowen {
namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// The disk sequence number changes whenever the device gets a new medium
// (a stick swapped, a loop device attached to another file).
std::uint64_t DiskSequence(int fd) {
#ifdef BLKGETDISKSEQ
  __u64 sequence = 0;
  if (ioctl(fd, BLKGETDISKSEQ, &sequence) == 0) return sequence;
#else
  (void)fd;
#endif
  return 0;
}

}  // namespace

RawVolume::~RawVolume() {
  if (IsOpen()) ::close(Fd(handle_));
}

Outcome RawVolume::Open(const std::string& path, Access access) {
  if (IsOpen()) Close();
  path_ = path;
  medium_ = {};
  sizeBytes_ = 0;
  // O_EXCL on a block device claims it: the open fails with EBUSY while a file
  // system is mounted on it (or on one of its partitions) or someone else holds
  // it exclusively. Linux ignores O_EXCL without O_CREAT on other files.
  // O_NONBLOCK only keeps the open itself from waiting (a FIFO with no writer);
  // it is cleared again below, before any byte moves.
  const int flags = access == Access::Read ? O_RDONLY : (O_RDWR | O_EXCL);
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Outcome::Failure(error == EBUSY ? Status::DeviceBusy : Status::OpenFailed, path, error);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Outcome::Failure(Status::OpenFailed, path, error);
  }
  if (S_ISBLK(info.st_mode)) {
    medium_ = {static_cast<std::uint64_t>(info.st_rdev), DiskSequence(fd)};
    std::uint64_t bytes = 0;
    sizeBytes_ = ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
  } else if (S_ISREG(info.st_mode)) {
    medium_ = {static_cast<std::uint64_t>(info.st_dev) ^ static_cast<std::uint64_t>(info.st_ino), 0};
    sizeBytes_ = static_cast<std::uint64_t>(info.st_size);
  } else {
    ::close(fd);
    return Outcome::Failure(Status::NotAByteStream, path, S_ISDIR(info.st_mode) ? EISDIR : 0);
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    medium_ = {};
    sizeBytes_ = 0;
    return Outcome::Failure(Status::OpenFailed, path, error);
  }
  handle_ = fd;
  return Outcome::Success();
}

Outcome RawVolume::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t n = ::pread(Fd(handle_), into.data() + got, into.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return Outcome::Failure(Status::ReadFailed, path_, error);
    }
    if (n == 0) break;  // end of the volume
    got += static_cast<std::size_t>(n);
  }
  return Outcome::Success();
}

Outcome RawVolume::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(Fd(handle_), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + done));
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return Outcome::Failure(Status::WriteFailed, path_, error);
    }
    // A device that takes nothing is full: the end of the volume.
    if (n == 0) return Outcome::Failure(Status::WriteFailed, path_, ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return Outcome::Success();
}

Outcome RawVolume::Flush() {
  if (::fsync(Fd(handle_)) != 0) {
    const int error = errno;
    return Outcome::Failure(Status::FlushFailed, path_, error);
  }
  return Outcome::Success();
}

Outcome RawVolume::Close() {
  if (!IsOpen()) return Outcome::Success();
  const int fd = Fd(handle_);
  handle_ = kNoHandle;
  if (::close(fd) != 0) {
    const int error = errno;
    return Outcome::Failure(Status::FlushFailed, path_, error);
  }
  return Outcome::Success();
}

}  // namespace kallowen
