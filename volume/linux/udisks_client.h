#pragma once

#include <functional>
#include <string>

namespace kallowen {

// Asks the system's disk service (UDisks2, over the system bus) for a
// descriptor of one block device, as desktop disk tools do for a user who
// cannot open the device node. polkit decides, and may ask the user for a
// password through the desktop's (or the terminal's) authentication agent.
struct UdisksRequest {
  std::string devicePath;  // the node the caller chose, "/dev/sdb"
  bool readWrite = false;  // mode "rw", else "r"
  int extraFlags = 0;      // O_EXCL, O_DIRECT: sent as int32, which UDisks2 applies
  bool mayAsk = false;     // whether polkit may ask the user to authenticate
  std::function<void()> beforeAsking;  // runs before a request that may ask (an agent to start)
};

enum class UdisksAnswer {
  Opened,             // `fd` is ours
  Unavailable,        // no system bus, no disk service, or a device it does not know
  SystemDevice,       // the service marks it a system device: never opened this way
  NotAuthorized,      // polkit said no (no rule for this user, or a wrong password)
  NotAuthorizedAsk,   // polkit wants a password, and nobody could be asked
  OpenFailed,         // the service's own open failed; `osError` says why where it could tell
};

struct UdisksResult {
  UdisksAnswer answer = UdisksAnswer::Unavailable;
  int fd = -1;      // Opened: a descriptor of the device, close-on-exec, owned by the caller
  int osError = 0;  // OpenFailed: the errno the service's message names (EBUSY while claimed), 0 if none
};

// Blocks until the service answers: an authentication may take minutes.
UdisksResult OpenThroughUdisks(const UdisksRequest& request);

}  // namespace kallowen
