#pragma once

#include <functional>

#include "volume/volume_opener.h"

namespace kallowen {

// The opener both front-ends hand to their operations. It opens the device
// node itself, as the system's opener does; where the node refuses a user who
// lacks the right to it (EACCES, EPERM), it asks the system's disk service for
// that one device (Linux: UDisks2, which polkit lets through, perhaps after a
// password): Read "r", UncachedRead "r" + O_DIRECT, ExclusiveUpdate "rw" + O_EXCL.
// A device the service marks as the system's own is never asked for: a user
// cannot be talked into authorising a write to the system disk; only those
// with the right to its node (root) open it. Refusals come back as
// NotAuthorized, AuthorizationNeeded or DeviceBusy. An open whose `mayAsk` is
// false never lets the service ask for a password: one that would need it is
// refused with AuthorizationNeeded. Windows has no such service: there this
// is the system's opener. Holds nothing that changes: one opener may serve
// several threads.
class DiskServiceOpener final : public VolumeOpener {
 public:
  // `beforeAsking` runs right before each request that may ask, on the thread
  // that opens: the command line starts the terminal's authentication agent there.
  explicit DiskServiceOpener(std::function<void()> beforeAsking = {}) : beforeAsking_(std::move(beforeAsking)) {}

  Outcome OpenHandle(const std::string& path, Access access, bool mayAsk, std::intptr_t& handle) override;

 private:
  std::function<void()> beforeAsking_;
};

}  // namespace kallowen
