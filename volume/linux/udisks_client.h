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
  NoAnswer,           // the service (or polkit behind it) did not answer within `waitedSeconds`
  Gone,               // the service went away (ended) before it answered
};

// How long a call waits for the service. One that cannot ask anyone
// (auth.no_user_interaction) is answered at once or never: it waits briefly.
// Only an open that may wait for a person typing a password waits long.
inline constexpr int kQuickAnswerSeconds = 5;
inline constexpr int kAskingAnswerSeconds = 10 * 60;

struct UdisksResult {
  UdisksAnswer answer = UdisksAnswer::Unavailable;
  int fd = -1;      // Opened: a descriptor of the device, close-on-exec, owned by the caller
  int osError = 0;  // OpenFailed: the errno the service's message names (EBUSY while claimed), 0 if none
  int waitedSeconds = 0;  // NoAnswer: how long it was waited for
};

// Blocks until the service answers, kAskingAnswerSeconds at most where it
// may ask (an authentication may take minutes), kQuickAnswerSeconds for each
// call otherwise. Once a call that cannot ask went unanswered, the requests
// that cannot ask in the next minute are answered NoAnswer at once, so
// listing many drives waits kQuickAnswerSeconds in all, not once per drive.
UdisksResult OpenThroughUdisks(const UdisksRequest& request);

}  // namespace kallowen
