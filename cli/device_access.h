#pragma once

#include "cli/terminal_agent.h"

namespace kallowen {
class VolumeOpener;
}

namespace kallowen::cli {

// How one command reaches devices: a device node the user has no right to is
// opened through the system's disk service (DiskServiceOpener). The service
// may ask for a password only where `mayAsk` and standard input is a
// terminal; the terminal's agent is started for that on the first request
// that may ask. Without a terminal nobody is asked.
class DeviceAccess {
 public:
  explicit DeviceAccess(bool mayAsk);
  ~DeviceAccess();  // puts the previous opener back; stops the agent
  DeviceAccess(const DeviceAccess&) = delete;
  DeviceAccess& operator=(const DeviceAccess&) = delete;

 private:
  TerminalAgent agent_;
  VolumeOpener* replaced_;
  bool wasAsking_;
};

}  // namespace kallowen::cli
