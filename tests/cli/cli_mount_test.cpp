// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli mount: a unit image mounted as a real folder through FUSE and
// used with the everyday tools (cp, diff, rsync, mkdir, mv, rm, df, truncate),
// the errors they see for what FATX cannot hold, and a kill -9 of the mount
// in the middle of copies, after which the check finds at most clusters
// nothing reaches and the repair frees them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/fatx/volume.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "volume/volume_medium.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool Mounted(const std::string& folder) {
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    if (Contains(line, " " + folder + " ") && Contains(line, " fuse.kallowen ")) return true;
  }
  return false;
}

// A formatted unit image mounted at dir/mnt by `kallowen-cli mount --foreground`,
// run as a child; whatever a test leaves, the folder is unmounted afterwards.
class MountedUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse: FUSE is not available here";
    if (!OnPath("fusermount3")) GTEST_SKIP() << "no fusermount3 on PATH (Debian's fuse3 package)";
    if (!OnPath("rsync")) GTEST_SKIP() << "no rsync on PATH";
  }

  void TearDown() override { Stop(); }

  void Mount(const std::string& size = "64M", const std::vector<std::string>& extra = {}) {
    if (!fs::exists(image)) {
      const CliRun formatted = RunCli({"format", image, "--size", size});
      ASSERT_EQ(formatted.exitCode, 0) << formatted.out << formatted.err;
    }
    fs::create_directories(mnt);
    // Relative paths, as people type them: the mount must find both again after libfuse's chdir("/").
    std::vector<std::string> args{KALLOWEN_CLI_PATH, "mount", "unit.img", "mnt", "--foreground"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      dup2(log, 1);
      dup2(log, 2);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Waiting for the mount to appear, not timing it.
    for (int i = 0; i < 1000 && !Mounted(mnt); ++i) {
      int status = 0;
      if (waitpid(server, &status, WNOHANG) == server) {
        server = -1;
        FAIL() << "mount ended before the folder appeared: " << Log();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Mounted(mnt)) << Log();
  }

  // Unmounts as a user would, and returns the mount's exit code.
  int Unmount() {
    const CliRun run = RunCli({"unmount", mnt});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return WaitForServer();
  }

  int WaitForServer() {
    int status = 0;
    if (server > 0 && waitpid(server, &status, 0) == server) {
      server = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return -1;
  }

  void Stop() {
    if (Mounted(mnt)) (void)RunProgram({"fusermount3", "-u", "-z", mnt});
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
      server = -1;
    }
  }

  std::string Log() const {
    std::ifstream in(logPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // `script` run by bash in the test's folder ($M is the mount).
  ProgramRun Shell(const std::string& script) const {
    return RunProgram({"bash", "-c", "M=" + mnt + "\n" + script}, dir.path().string());
  }

  TempDir dir;
  std::string image = dir.File("unit.img");
  std::string mnt = dir.File("mnt");
  std::string logPath = dir.File("mount.log");
  pid_t server = -1;
};

// A host tree of files around the cluster's size, an empty file, and folders.
const char* const kMakeTree = R"sh(
set -e
mkdir -p src/deep/er src/empty
head -c 0 /dev/urandom > src/zero
head -c 1 /dev/urandom > src/one
head -c 16384 /dev/urandom > src/deep/cluster
head -c 16385 /dev/urandom > src/deep/cluster-and-1
head -c 300000 /dev/urandom > src/deep/er/some
head -c 3000000 /dev/urandom > src/big.bin
)sh";

TEST_F(MountedUnit, TreesCopiedInReadBackAndSurviveUnmount) {
  Mount();
  ProgramRun run = Shell(std::string(kMakeTree) + R"sh(
cp -r src "$M/cp" && diff -r src "$M/cp"
touch -d '2024-05-17 13:45:30' src/big.bin  # FATX keeps times in two-second steps
rsync -a src/ "$M/rsync/" && diff -r src "$M/rsync"
# rsync again after a change: a temporary file renamed over the old one
head -c 5000 /dev/urandom > src/deep/cluster
rsync -a src/ "$M/rsync/" && diff -r src "$M/rsync"
[ "$(stat -c %Y src/big.bin)" = "$(stat -c %Y "$M/rsync/big.bin")" ] || { echo rsync lost the time; exit 1; }
# a file rewritten in place, and one cut short
printf 'new' > "$M/cp/one"; [ "$(cat "$M/cp/one")" = new ]
truncate -s 10 "$M/cp/big.bin"; [ "$(stat -c %s "$M/cp/big.bin")" = 10 ]
cmp -n 10 "$M/cp/big.bin" src/big.bin
)sh");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Unmount(), 0) << Log();
  EXPECT_FALSE(Mounted(mnt));
  // The volume holds what was copied, as another command reads it, and is consistent.
  const CliRun got = RunCli({"get", image, "/rsync", dir.File("back")});
  ASSERT_EQ(got.exitCode, 0) << got.out << got.err;
  EXPECT_EQ(Shell("diff -r src back").exitCode, 0);
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
}

TEST_F(MountedUnit, FoldersMovedRemovedAndCounted) {
  Mount();
  const ProgramRun run = Shell(std::string(kMakeTree) + R"sh(
cp -r src "$M/a"
mkdir -p "$M/x/y/z"
mv "$M/a/one" "$M/a/uno"                   # in its folder
mv "$M/a/uno" "$M/x/y/"                    # into another folder
mv "$M/a/deep" "$M/x/y/z/"                 # a folder with its tree
mv "$M/x/y/uno" "$M/a/zero"                # over a file in another folder
mv "$M/a/big.bin" "$M/a/BIG.BIN"           # a change of letter case
cmp src/one "$M/a/zero" && cmp src/big.bin "$M/a/BIG.BIN"
diff -r src/deep "$M/x/y/z/deep"
[ "$(ls "$M/a" | tr '\n' ' ')" = "BIG.BIN empty zero " ] || { ls -la "$M/a"; exit 1; }
cat "$M/a/big.bin" > /dev/null             # names match regardless of case
rm -r "$M/x"
[ ! -e "$M/x" ] && [ "$(ls "$M" | tr '\n' ' ')" = "a " ]
rmdir "$M/a" 2>&1 | grep -q 'Directory not empty'
df -B 16384 --output=size,avail "$M" | tail -1
)sh");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // 64 MB: 4095 clusters of 16 KiB; in use the root, a, a/empty, and 3000000 + 1 bytes in 184 + 1.
  EXPECT_TRUE(Contains(run.output, "4095  3907")) << run.output;
  EXPECT_EQ(Unmount(), 0) << Log();
}

TEST_F(MountedUnit, WhatFatxCannotHoldIsRefusedWithTheErrorsToolsKnow) {
  Mount("8M");
  const std::string longName(43, 'n');
  const std::string deepPath = std::string(42, 'p') + "/" + std::string(42, 'q') + "/" + std::string(42, 'r') + "/" +
                               std::string(42, 's') + "/" + std::string(42, 't') + "/" + std::string(42, 'u');
  const struct {
    std::string command;
    const char* error;
  } cases[] = {
      {"touch \"$M/" + longName + "\"", "File name too long"},
      {"mkdir \"$M/" + longName + "\"", "File name too long"},
      {"touch \"$M/kept\" && mv \"$M/kept\" \"$M/" + longName + "\"", "File name too long"},
      {"mkdir -p \"$M/" + deepPath + "\"", "File name too long"},
      {"touch \"$M/star*\"", "Invalid argument"},
      {"mkdir \"$M/a:b\"", "Invalid argument"},
      {"truncate -s 4G \"$M/huge\"", "File too large"},
      {"ln -s kept \"$M/link\"", "Function not implemented"},
      // Last: what fitted stays, as on any full disk.
      {"head -c 9000000 /dev/zero > \"$M/too-big\"", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProgramRun run = Shell(c.command);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, c.error)) << run.output;
  }
  // Names match regardless of letter case: one file, two spellings.
  const ProgramRun cased = Shell("rm \"$M/too-big\" && echo once > \"$M/Mixed.Txt\" && echo twice >> \"$M/MIXED.TXT\" && ls \"$M\" | grep -ci mixed && cat \"$M/mixed.txt\"");
  EXPECT_EQ(cased.output, "1\nonce\ntwice\n");
  EXPECT_EQ(Unmount(), 0) << Log();
  const CliRun check = RunCli({"check", image});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(MountedUnit, ASignalUnmountsAndTheCheckFollows) {
  Mount("8M");
  ASSERT_EQ(Shell("echo kept > \"$M/kept.txt\"").exitCode, 0);
  kill(server, SIGTERM);
  EXPECT_EQ(WaitForServer(), 0) << Log();
  EXPECT_FALSE(Mounted(mnt));
  EXPECT_TRUE(Contains(Log(), "checked unit.img: consistent")) << Log();
  const CliRun listed = RunCli({"ls", image});
  EXPECT_EQ(listed.out, "kept.txt\n\n509 blocks free (8.0 MiB)\n");
}

TEST_F(MountedUnit, ReadOnlyMountsRefuseChanges) {
  Mount("8M", {"--read-only"});
  const ProgramRun run = Shell("touch \"$M/x\"");
  EXPECT_TRUE(Contains(run.output, "Read-only file system")) << run.output;
  EXPECT_EQ(Unmount(), 0) << Log();
  const CliRun none = RunCli({"unmount", dir.path().string()});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_TRUE(Contains(none.err, "no memory unit is mounted at ")) << none.err;
}

TEST_F(MountedUnit, ADamagedVolumeIsMountedReadOnlyWithAMessage) {
  const CliRun formatted = RunCli({"format", image, "--size", "8M"});
  ASSERT_EQ(formatted.exitCode, 0);
  ASSERT_EQ(RunCli({"mkdir", image, "/a"}).exitCode, 0);
  // The folder's cluster marked free in the table: a chain into a free cluster.
  WriteRange(image, 4096 + 2 * 2, {0, 0});
  Mount();
  EXPECT_TRUE(Contains(Log(), "is damaged, so it is mounted read-only")) << Log();
  EXPECT_TRUE(Contains(Shell("mkdir \"$M/b\"").output, "Read-only file system"));
  EXPECT_EQ(Unmount(), 0) << Log();
}

TEST_F(MountedUnit, AKilledMountLeavesOnlyClustersNothingReaches) {
  Mount("64M");
  // Copies one after another; the mount is killed once a few are done.
  ASSERT_EQ(Shell("head -c 1500000 /dev/urandom > src.bin").exitCode, 0);
  const pid_t copier = fork();
  ASSERT_GE(copier, 0);
  if (copier == 0) {
    const std::string script = "for i in $(seq 1 40); do cp src.bin \"" + mnt + "/f$i\" || exit 0; done";
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 3000 && !fs::exists(mnt + "/f6"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(server, SIGKILL);
  WaitForServer();
  (void)RunProgram({"fusermount3", "-u", "-z", mnt});
  waitpid(copier, nullptr, 0);
  EXPECT_FALSE(Mounted(mnt));

  // At most clusters nothing reaches; the repair frees them.
  const CliRun check = RunCli({"check", image, "--json"});
  EXPECT_TRUE(Contains(check.out, "\"fatx\": true")) << check.out;
  std::ofstream(dir.File("check.json")) << check.out;
  const ProgramRun problems = RunProgram({"jq", "-r", "[.problems[].kind] | unique | join(\",\")", dir.File("check.json")});
  EXPECT_TRUE(problems.output == "\n" || problems.output == "lostClusters\n") << check.out;
  const CliRun repaired = RunCli({"check", image, "--repair", "--yes"});
  EXPECT_EQ(repaired.exitCode, 0) << repaired.out << repaired.err;
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);

  // Every file is whole or empty (made, not yet put): never a mix.
  ASSERT_EQ(RunCli({"get", image, "/", dir.File("back")}).exitCode, 0);
  const ProgramRun files = Shell("for f in back/*; do if [ -s \"$f\" ]; then cmp -s \"$f\" src.bin && echo whole || echo MIXED; else echo empty; fi; done | sort | uniq -c");
  EXPECT_FALSE(Contains(files.output, "MIXED")) << files.output;
  EXPECT_TRUE(Contains(files.output, "whole")) << files.output;
}

}  // namespace
}  // namespace kallowen::testing
