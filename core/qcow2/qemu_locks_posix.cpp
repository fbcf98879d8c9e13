// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/qcow2/qemu_locks.h"

namespace kallowen {
namespace {

constexpr off_t kPermBase = 100;    // QEMU's byte for permission i: 100 + i
constexpr off_t kSharedBase = 200;  // … and for refusing it to others: 200 + i
constexpr off_t kRead = 0;
constexpr off_t kWrite = 1;

// Whether another open file holds a lock over [start, start + length) that a write lock would meet.
bool Held(int fd, off_t start, off_t length, int& error) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  probe.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    error = errno;
    return false;
  }
  return probe.l_type != F_UNLCK;
}

bool LockShared(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  lock.l_pid = 0;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

Outcome QemuImageLocks::Take(const std::string& path, bool writing) {
  Release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Outcome::Failure(Status::OpenFailed, path, errno);
  const auto conflict = [&](int& error) {
    if (writing) return Held(fd, kPermBase, 200, error);
    return Held(fd, kPermBase + kWrite, 1, error) || Held(fd, kSharedBase + kRead, 1, error);
  };
  int error = 0;
  bool busy = conflict(error);
  if (!busy && error == 0) {
    bool locked = LockShared(fd, kPermBase + kRead);
    if (writing) locked = locked && LockShared(fd, kPermBase + kWrite) && LockShared(fd, kSharedBase + kWrite);
    if (!locked) {
      error = errno;
      busy = error == EAGAIN || error == EACCES;
    }
    // Looked at again with the locks held, so that two openers racing cannot both get in.
    if (locked) busy = conflict(error);
  }
  if (busy || error != 0) {
    ::close(fd);
    return busy ? Outcome::Failure(Status::ImageInUse, path) : Outcome::Failure(Status::OpenFailed, path, error);
  }
  handle_ = fd;
  return Outcome::Success();
}

void QemuImageLocks::Release() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));  // closing the description drops its locks
  handle_ = -1;
}

}  // namespace kallowen
