#pragma once

#include <functional>

#include "volume/volume_opener.h"

namespace kallowen {

// The opener both front-ends install. It opens the device node itself, as the
// system's opener does; where the node refuses a user who lacks the right to
// it (EACCES, EPERM), it asks the system's disk service for that one device
// (Linux: UDisks2, which polkit lets through, perhaps after a password):
//   Read "r", UncachedRead "r" + O_DIRECT, ExclusiveUpdate "rw" + O_EXCL.
// A device the service marks as the system's own is never asked for: a user
// cannot be talked into authorising a write to the system disk; only those
// with the right to its node (root) open it. Refusals come back as
// NotAuthorized, AuthorizationNeeded or DeviceBusy. Windows has no such
// service: there this is the system's opener.
VolumeOpener& DiskServiceOpener();

// Whether the disk service may ask the user for a password (through the
// desktop's authentication agent, or the terminal's). Off until a front-end
// turns it on for what the user does; while off, an open that would need a
// password is refused with AuthorizationNeeded and nobody is asked.
void SetMayAskForPassword(bool mayAsk);
bool MayAskForPassword();

// Runs right before each request that may ask, on the thread that opens: the
// command line starts the terminal's authentication agent there.
void SetBeforeAsking(std::function<void()> prepare);
void RunBeforeAsking();

// Turns asking off while it lives, then puts back what was set: for opens the
// user did not ask for, such as the window's probe at start-up.
class WithoutAsking {
 public:
  WithoutAsking() : was_(MayAskForPassword()) { SetMayAskForPassword(false); }
  ~WithoutAsking() { SetMayAskForPassword(was_); }
  WithoutAsking(const WithoutAsking&) = delete;
  WithoutAsking& operator=(const WithoutAsking&) = delete;

 private:
  bool was_;
};

}  // namespace kallowen
