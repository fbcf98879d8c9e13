// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kallowen::testing {

// How the program is started, and what a test does while it runs.
struct How {
  std::string cwd = {};                    // its working directory, if not ours
  std::string stdoutPath = "/dev/null";    // its standard output
  rlim_t fileSizeLimit = RLIM_INFINITY;    // ulimit -f, in bytes
  std::string watch = {};                  // a folder whose new temporary file is looked at
  int signalAtTemporary = 0;               // sent once that temporary file has been created
  bool stdoutPipeReadOnce = false;         // standard output is a pipe whose reader takes one byte and leaves
  std::string fifoReadOnce = {};           // a FIFO whose reader takes one byte and leaves
  uid_t user = 0;                          // run as this user (root only; 0: as we are)
  std::string program = KALLOWEN_CLI_PATH;  // another user runs a copy it can reach
};

struct Ended {
  int exitCode = -1;   // -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string err;
  std::optional<struct stat> temporary;  // the temporary file as it was created
};

// Runs kallowen-cli with `args` as `how` says, to its end (killed after a
// minute, which fails the test).
Ended Start(const std::vector<std::string>& args, const How& how);

// Whether this process may hold opens in `folder` (fanotify: root only).
bool CanWatchOpens(const std::string& folder);

// The temporary files the program's saves leave in `folder` (".NAME….tmp").
std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder);

// The account a second, unprivileged user's process runs as.
std::optional<std::pair<uid_t, gid_t>> Nobody();

// In a forked child: drops root for `uid`, for good.
bool BecomeUser(uid_t uid);

// Whether `uid` may run `program`: every folder above it must let that user
// through, which a build in a private home does not.
bool UserCanRun(uid_t uid, const std::string& program);

}  // namespace kallowen::testing
