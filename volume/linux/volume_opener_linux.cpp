#include <fcntl.h>

#include <cerrno>

#include "volume/volume_opener.h"

namespace kallowen {
namespace {

class SystemOpener final : public VolumeOpener {
 public:
  Outcome OpenHandle(const std::string& path, Access access, bool /*mayAsk: never asks*/,
                     std::intptr_t& handle) override {
    // O_EXCL on a block device claims it: the open fails with EBUSY while a file
    // system is mounted on it (or on one of its partitions) or someone else holds
    // it exclusively. Linux ignores O_EXCL without O_CREAT on other files.
    // O_NONBLOCK only keeps the open itself from waiting (a FIFO with no writer,
    // a drive without a medium); RawVolume::Adopt clears it before any byte moves.
    int flags = O_NONBLOCK | O_CLOEXEC;
    switch (access) {
      case Access::Read: flags |= O_RDONLY; break;
      case Access::UncachedRead: flags |= O_RDONLY | O_DIRECT; break;
      case Access::ExclusiveUpdate: flags |= O_RDWR | O_EXCL; break;
    }
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == EINVAL && (flags & O_DIRECT) != 0) {
      // A file system that takes no direct I/O (tmpfs, some FUSE).
      fd = ::open(path.c_str(), flags & ~O_DIRECT);
    }
    if (fd < 0) {
      const int error = errno;
      return Outcome::Failure(error == EBUSY ? Status::DeviceBusy : Status::OpenFailed, path, error);
    }
    handle = fd;
    return Outcome::Success();
  }
};

}  // namespace

VolumeOpener& SystemVolumeOpener() {
  static SystemOpener opener;
  return opener;
}

}  // namespace kallowen
