#pragma once

namespace kallowen::cli {

// The terminal's authentication agent (polkit's pkttyagent), registered for
// this process only, so that the system's disk service can ask for a password
// on the terminal, as the system's own disk command does; other processes keep
// the desktop's agent. Not --fallback: polkitd 122 never consulted an agent
// registered for a process with that option (measured without login sessions).
class TerminalAgent {
 public:
  TerminalAgent() = default;
  ~TerminalAgent();  // stops the agent it started, by its process id
  TerminalAgent(const TerminalAgent&) = delete;
  TerminalAgent& operator=(const TerminalAgent&) = delete;

  // Starts the agent the first time; waits until it is registered or has
  // given up. Later calls do nothing.
  void Start();

 private:
  bool tried_ = false;
  long pid_ = -1;
};

}  // namespace kallowen::cli
