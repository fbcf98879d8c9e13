#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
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

// The one read loop: pread until `into` is full or the volume ends. A read
// that stops inside a block of `unit` bytes is the end too: with direct I/O
// the next offset would not be aligned.
Outcome PreadAll(int fd, const std::string& path, std::uint64_t offset, std::span<std::uint8_t> into,
                 std::size_t unit, std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return Outcome::Failure(Status::ReadFailed, path, error);
    }
    if (n == 0) break;  // the end of the volume
    got += static_cast<std::size_t>(n);
    if (got % unit != 0) break;
  }
  return Outcome::Success();
}

}  // namespace

RawVolume::~RawVolume() {
  if (IsOpen()) ::close(Fd(handle_));
}

Outcome RawVolume::Adopt(std::intptr_t handle, const std::string& path, Access access) {
  if (IsOpen()) (void)Close();
  Forget(path);
  const int fd = Fd(handle);
  const auto refuse = [&](Status status, int error) {
    ::close(fd);
    Forget(path);
    return Outcome::Failure(status, path, error);
  };
  struct stat info {};
  if (fstat(fd, &info) != 0) return refuse(Status::OpenFailed, errno);
  if (S_ISBLK(info.st_mode)) {
    medium_ = {static_cast<std::uint64_t>(info.st_rdev), DiskSequence(fd)};
    // A drive without a medium says 0; a device that does not answer says
    // nothing. Either way nothing about it can be trusted to fit.
    std::uint64_t bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) return refuse(Status::SizeUnknown, errno);
    if (bytes == 0) return refuse(Status::SizeUnknown, 0);
    sizeBytes_ = bytes;
  } else if (S_ISREG(info.st_mode)) {
    // O_EXCL claims block devices only; a file standing in for one is locked
    // instead, so two stick writes cannot interleave on it.
    if (access == Access::ExclusiveUpdate && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      return refuse(error == EWOULDBLOCK ? Status::DeviceBusy : Status::OpenFailed, error);
    }
    medium_ = {static_cast<std::uint64_t>(info.st_dev) ^ static_cast<std::uint64_t>(info.st_ino), 0};
    sizeBytes_ = static_cast<std::uint64_t>(info.st_size);
  } else {
    return refuse(Status::NotAByteStream, S_ISDIR(info.st_mode) ? EISDIR : 0);
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return refuse(Status::OpenFailed, errno);
  direct_ = (status & O_DIRECT) != 0;
  if (access == Access::UncachedRead && !direct_) {
    // No direct I/O here: drop the clean cached pages (a write flushed them),
    // so the reads that follow come from the device.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  handle_ = fd;
  return Outcome::Success();
}

Outcome RawVolume::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  const int fd = Fd(handle_);
  if (!direct_) return PreadAll(fd, path_, offset, into, 1, got);
  return ReadThroughAlignedBuffer(bounce_, kDirectAlignBytes, offset, into, got,
                                  [&](std::uint64_t at, std::span<std::uint8_t> blocks, std::size_t& n) {
                                    return PreadAll(fd, path_, at, blocks, kDirectAlignBytes, n);
                                  });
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

Outcome RawVolume::PaceWrite(std::uint64_t offset, std::uint64_t bytes, std::uint64_t previousOffset,
                             std::uint64_t previousBytes) {
  const int fd = Fd(handle_);
  auto failed = [&](int error) {
    // A descriptor that takes no writeback ranges (a pipe-like file, an old
    // kernel) is paced by a whole flush instead; an I/O error is the write's.
    if (error == ESPIPE || error == EINVAL || error == ENOSYS) return Flush();
    return Outcome::Failure(Status::WriteFailed, path_, error);
  };
  if (::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE) != 0) {
    return failed(errno);
  }
  if (previousBytes != 0 &&
      ::sync_file_range(fd, static_cast<off_t>(previousOffset), static_cast<off_t>(previousBytes),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    return failed(errno);
  }
  return Outcome::Success();
}

Outcome RawVolume::PrepareReadBack() {
  const int fd = Fd(handle_);
  const int status = fcntl(fd, F_GETFL);
  if (status < 0) return Outcome::Failure(Status::ReadFailed, path_, errno);
  if ((status & O_DIRECT) != 0 || fcntl(fd, F_SETFL, status | O_DIRECT) == 0) {
    direct_ = true;
    return Outcome::Success();
  }
  // No direct I/O here (tmpfs, some FUSE): the write was flushed, so its pages
  // are clean and dropping them makes the next reads go to the medium.
  if (const int error = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); error != 0) {
    return Outcome::Failure(Status::ReadFailed, path_, error);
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

bool ExclusiveOpenActsOnMedium() { return false; }

}  // namespace kallowen
