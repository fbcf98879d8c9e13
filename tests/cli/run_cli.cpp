/*
 * Starts the built program in a child process and collects what it prints and how it ends, over
 * three pipes or one pseudo-terminal. Both ways drain the output to its end before waiting for the
 * exit code; in the other order, a child blocked on a full pipe would never exit.
 */
#include "tests/cli/run_cli.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kallowen::testing {
namespace {

[[noreturn]] void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = KALLOWEN_CLI_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and unflushed output that fork
  // copied from the test process.
  _exit(127);
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads every descriptor in `fds` until all are at their end.
void Drain(std::vector<std::pair<int, std::string*>> fds) {
  while (!fds.empty()) {
    std::vector<pollfd> polls;
    for (const auto& [fd, sink] : fds) polls.push_back({fd, POLLIN, 0});
    // The 30 seconds limit one silence, not the whole run.
    if (poll(polls.data(), polls.size(), 30000) <= 0) throw std::runtime_error("kallowen-cli hangs");
    // Goes backwards so that erasing an ended descriptor leaves the indexes still to visit in step
    // with `polls`.
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].first, buffer, sizeof buffer);
      if (n > 0) {
        fds[i].second->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {  // a terminal ends with EIO
        close(fds[i].first);
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const std::string& input) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    Exec(args);
  }
  // While the parent held its own copies of the write ends, the output pipes would never reach
  // their end and Drain would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits without reading its input would otherwise end the test process by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  CliRun run;
  Drain({{out[0], &run.out}, {err[0], &run.err}});
  run.exitCode = ExitCodeOf(pid);
  return run;
}

CliRun RunCliInTerminal(const std::vector<std::string>& args, const std::string& typed) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) Exec(args);
  // The terminal keeps what is typed until the program reads it.
  if (!typed.empty()) (void)!write(terminal, typed.data(), typed.size());
  CliRun run;
  Drain({{terminal, &run.out}});
  run.exitCode = ExitCodeOf(pid);
  return run;
}

}  // namespace kallowen::testing
