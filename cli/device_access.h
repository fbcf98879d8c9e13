#pragma once

#include "cli/terminal_agent.h"
#include "volume/access_context.h"
#include "volume/disk_service_opener.h"

namespace kallowen::cli {

// How one command reaches devices, owned by the command for its run: a device
// node the user has no right to is opened through the system's disk service
// (DiskServiceOpener). The service may ask for a password only where `mayAsk`
// and standard input is a terminal; the terminal's agent is started for that
// on the first request that may ask, and stopped with this object. Without a
// terminal nobody is asked.
class DeviceAccess {
 public:
  explicit DeviceAccess(bool mayAsk);
  DeviceAccess(const DeviceAccess&) = delete;
  DeviceAccess& operator=(const DeviceAccess&) = delete;

  // What every operation of the command opens its volumes through; valid
  // while this object lives.
  AccessContext Context() { return AccessContext{opener_, mayAsk_}; }

 private:
  TerminalAgent agent_;  // declared first: outlives the opener that starts it
  DiskServiceOpener opener_;
  bool mayAsk_;
};

}  // namespace kallowen::cli
