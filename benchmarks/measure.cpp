// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-measure [--timeout SECONDS] -- COMMAND [ARGS...]
// Runs COMMAND once, its standard output thrown away, and prints "<wall seconds> <peak resident KiB>". Exits 1,
// printing why, when the command fails or outlives the timeout.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  unsigned timeout = 120;
  int first = 1;
  if (first + 1 < argc && std::strcmp(argv[first], "--timeout") == 0) {
    timeout = static_cast<unsigned>(std::atoi(argv[first + 1]));
    first += 2;
  }
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: kallowen-measure [--timeout SECONDS] -- COMMAND [ARGS...]\n");
    return 2;
  }

  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(timeout);  // survives exec: SIGALRM ends a command that hangs
    // Our standard output carries the figures; the command's goes nowhere.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execvp(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
    std::perror("kallowen-measure");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kallowen-measure: %s %s %d\n", argv[first],
                 WIFEXITED(status) ? "exited with" : "was ended by signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return 1;
  }
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  return 0;
}
