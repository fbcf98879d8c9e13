#include "cli/terminal_agent.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#endif

namespace kallowen::cli {

#ifdef _WIN32

TerminalAgent::~TerminalAgent() = default;
void TerminalAgent::Start() { tried_ = true; }  // Windows asks no service for a device

#else

TerminalAgent::~TerminalAgent() {
  if (pid_ <= 0) return;
  const pid_t pid = static_cast<pid_t>(pid_);
  kill(pid, SIGTERM);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void TerminalAgent::Start() {
  if (tried_) return;
  tried_ = true;
  // The agent closes its end of the pipe once it is registered (or exits):
  // until then a request would find nobody to ask.
  int registered[2];
  if (pipe2(registered, O_CLOEXEC) != 0) return;
  const pid_t self = getpid();
  const std::string process = std::to_string(self);
  const pid_t pid = fork();
  if (pid == 0) {
    // The agent must not outlive this process, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != self) _exit(0);
    const int notify = dup(registered[1]);  // without close-on-exec
    const std::string notifyFd = std::to_string(notify);
    execlp("pkttyagent", "pkttyagent", "--process", process.c_str(), "--notify-fd", notifyFd.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(registered[1]);
  if (pid > 0) {
    pid_ = pid;
    char byte = 0;
    while (read(registered[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  close(registered[0]);
}

#endif

}  // namespace kallowen::cli
