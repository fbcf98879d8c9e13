// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/watched_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace kallowen::testing {

namespace fs = std::filesystem;

std::optional<std::pair<uid_t, gid_t>> Nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return std::pair{entry->pw_uid, entry->pw_gid};
}

bool BecomeUser(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  const gid_t gid = entry != nullptr ? entry->pw_gid : uid;
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

bool UserCanRun(uid_t uid, const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) _exit(BecomeUser(uid) && access(program.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// One byte from `fd` when there is one, then the reader leaves (closes);
// true once that happened.
bool ReadOneByteAndLeave(int& fd) {
  if (fd < 0) return true;
  char byte = 0;
  if (read(fd, &byte, 1) != 1) return false;  // nothing yet, or no writer yet
  close(fd);
  fd = -1;
  return true;
}

bool IsTemporaryName(const std::string& name) {
  return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// A fanotify group that holds every open in `folder` until answered, so the
// program is caught right after creating its temporary file, with no race.
class OpenGate {
 public:
  explicit OpenGate(const std::string& folder) {
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fd_ >= 0 && fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenGate() { Close(); }
  bool ok() const { return fd_ >= 0; }
  // Closing the group lets every held open through.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Answers the opens that arrive within `ms`; calls `onTemporary` for the
  // open of a temporary file before letting it through. False once closed.
  bool Serve(int ms, const std::function<void(int fd)>& onTemporary) {
    if (fd_ < 0) return false;
    pollfd poller{fd_, POLLIN, 0};
    if (poll(&poller, 1, ms) <= 0) return true;
    alignas(fanotify_event_metadata) char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->fd < 0) continue;
      const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(event->fd));
      if (IsTemporaryName(opened.filename().string())) onTemporary(event->fd);
      const fanotify_response allow{event->fd, FAN_ALLOW};
      (void)!write(fd_, &allow, sizeof allow);
      close(event->fd);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

Ended Start(const std::vector<std::string>& args, const How& how) {
  std::optional<OpenGate> gate;
  if (!how.watch.empty()) gate.emplace(how.watch);
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int outPipe[2] = {-1, -1};
  if (how.stdoutPipeReadOnce && pipe2(outPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  // The FIFO's reader is there before the program opens it, so its open does not wait.
  int reader = how.stdoutPipeReadOnce ? outPipe[0]
               : how.fifoReadOnce.empty() ? -1
                                          : open(how.fifoReadOnce.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    if (how.stdoutPipeReadOnce) {
      dup2(outPipe[1], 1);
      const int flags = fcntl(1, F_GETFL);
      fcntl(1, F_SETFL, flags & ~O_NONBLOCK);
    } else {
      const int out = open(how.stdoutPath.c_str(), O_WRONLY);
      dup2(out, 1);
    }
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
    const rlimit limit{how.fileSizeLimit, how.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    const rlimit noCore{0, 0};  // QUIT and XCPU would leave a core file
    setrlimit(RLIMIT_CORE, &noCore);
    if (how.user != 0 && !BecomeUser(how.user)) _exit(125);
    // Started as a shell starts it: other tests here ignore SIGPIPE, which a
    // child would keep.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
      if (signalNumber != SIGKILL && signalNumber != SIGSTOP) std::signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(how.program.c_str())};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  if (outPipe[1] >= 0) close(outPipe[1]);

  Ended ended;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "kallowen-cli hangs";
      break;
    }
    const bool served = gate && gate->Serve(20, [&](int fd) {
      struct stat info {};
      if (fstat(fd, &info) == 0) ended.temporary = info;
      if (how.signalAtTemporary != 0) kill(pid, how.signalAtTemporary);
      gate->Close();  // after this answer: nothing more to hold
    });
    const bool drained = reader >= 0 && ReadOneByteAndLeave(reader);
    if (!served && !drained) usleep(2000);
  }
  if (reader >= 0) close(reader);
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) ended.err.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

bool CanWatchOpens(const std::string& folder) { return OpenGate(folder).ok(); }

std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsTemporaryName(entry.path().filename().string())) found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace kallowen::testing
