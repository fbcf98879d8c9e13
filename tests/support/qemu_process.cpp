// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/qemu_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kallowen::testing {

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv) {
  pid_ = fork();
  if (pid_ == 0) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
}

// A SIGTERM that reaches qemu-nbd while it is still starting is lost (it sets
// up its main loop after its handlers), so it is sent again until the process
// is gone, and a process that outlives every try is killed.
BackgroundProgram::~BackgroundProgram() {
  if (pid_ <= 0) return;  // never kill(-1): that would reach every process
  for (int tries = 0; tries < 100; ++tries) {
    kill(pid_, SIGTERM);
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool BackgroundProgram::Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

bool QemuLockHeld(const std::string& image) {
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 100;
  probe.l_len = 200;
  const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool WaitForQemuLock(const std::string& image) {
  for (int i = 0; i < 500; ++i) {
    if (QemuLockHeld(image)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kallowen::testing
