/*
 * Opens a volume with the user's own rights first, and turns to UDisks only when a block device
 * refuses for lack of them. The service's answer is then mapped to an Outcome. On success the
 * descriptor leaves through `handle`, and closing it falls to the caller.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "volume/disk_service_opener.h"
#include "volume/linux/udisks_client.h"

namespace kallowen {
namespace {

// Flags beyond the read or write mode, which the request carries separately. O_EXCL makes opening
// a mounted block device fail with EBUSY.
int ExtraFlags(Access access) {
  switch (access) {
    case Access::Read: return 0;
    case Access::UncachedRead: return O_DIRECT;
    case Access::ExclusiveUpdate: return O_EXCL;
  }
  return 0;
}

}  // namespace

Outcome DiskServiceOpener::OpenHandle(const std::string& path, Access access, bool mayAsk, std::intptr_t& handle) {
  const Outcome direct = SystemVolumeOpener().OpenHandle(path, access, mayAsk, handle);
  // Only EACCES and EPERM lead to the service; a missing node (ENOENT), for one, is reported as it
  // is.
  if (direct.ok() || direct.status != Status::OpenFailed || (direct.osError != EACCES && direct.osError != EPERM)) {
    return direct;
  }
  // The service hands out block devices only; a file stays the user's business.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return direct;

  UdisksRequest request{path, access == Access::ExclusiveUpdate, ExtraFlags(access), mayAsk, beforeAsking_};
  UdisksResult result = OpenThroughUdisks(request);
  // Only O_DIRECT may be dropped for a second try: without O_EXCL an update would lose its
  // exclusive claim.
  if (result.answer == UdisksAnswer::OpenFailed && result.osError == EINVAL && request.extraFlags == O_DIRECT) {
    request.extraFlags = 0;  // no direct I/O on this device: RawVolume drops the cached pages instead
    result = OpenThroughUdisks(request);
  }
  switch (result.answer) {
    case UdisksAnswer::Opened: handle = result.fd; return Outcome::Success();
    case UdisksAnswer::Unavailable:
    case UdisksAnswer::SystemDevice: return direct;  // what the node said: no right to it
    case UdisksAnswer::NotAuthorized: return Outcome::Failure(Status::NotAuthorized, path);
    case UdisksAnswer::NotAuthorizedAsk: return Outcome::Failure(Status::AuthorizationNeeded, path);
    case UdisksAnswer::NoAnswer: {
      Outcome silent = Outcome::Failure(Status::DiskServiceNoAnswer, path);
      silent.waitedSeconds = result.waitedSeconds;
      return silent;
    }
    case UdisksAnswer::Gone: return Outcome::Failure(Status::DiskServiceGone, path);
    case UdisksAnswer::OpenFailed:
      // `osError` is 0 when the service's message matches no known errno text.
      return Outcome::Failure(result.osError == EBUSY ? Status::DeviceBusy : Status::OpenFailed, path,
                              result.osError);
  }
  return direct;
}

}  // namespace kallowen
