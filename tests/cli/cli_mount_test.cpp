// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli mount: a unit image mounted as a real folder through FUSE and
// used with the everyday tools (cp, diff, rsync, mkdir, mv, rm, df, truncate),
// the errors they see for what FATX cannot hold, and a kill -9 of the mount
// in the middle of copies, after which the check finds at most clusters
// nothing reaches and the repair frees them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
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

// Splits PATH at its colons and asks for execute permission in one folder after another. An unset
// PATH is read as an empty one, so the answer is then false.
bool OnPath(const std::string& program) {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Looks for a line of mountinfo holding both the folder and the mount's file system type. The
// spaces around the folder match the whole field, so dir/mnt is not taken for dir/mnt2. The kernel
// writes a space inside a path as an escape there, so a folder with one would not be found.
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
  // A skip here keeps the test's body from running, but TearDown still runs. It then finds no
  // child and no mount to clear away.
  void SetUp() override {
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse: FUSE is not available here";
    if (!OnPath("fusermount3")) GTEST_SKIP() << "no fusermount3 on PATH (Debian's fuse3 package)";
    if (!OnPath("rsync")) GTEST_SKIP() << "no rsync on PATH";
    // A mount that stops answering would hold a test forever: the alarm's default action ends
    // it, even inside a call to the mount (a fatal signal ends a FUSE request), and the mount,
    // told by its parent's death, unmounts itself.
    alarm(120);
  }

  // The alarm is cancelled last, so that an unmount or a wait that hangs in Stop is still cut off.
  void TearDown() override {
    Stop();
    alarm(0);
  }

  // Only ever the mount's own process: kill(-1) would reach every process.
  void Signal(int signalNumber) const {
    ASSERT_GT(server, 0) << "the mount is not running";
    kill(server, signalNumber);
  }

  // Starts the mount and returns once the kernel lists it. A fatal failure in here only returns
  // from this helper, so a test that must not go on without its mount wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  void Mount(const std::string& size = "64M", const std::vector<std::string>& extra = {}) {
    // An image that is already there is kept and `size` is ignored. The damaged volume test needs
    // this: formatting again would wipe out the damage it has just written.
    if (!fs::exists(image)) {
      const CliRun formatted = RunCli({"format", image, "--size", size});
      ASSERT_EQ(formatted.exitCode, 0) << formatted.out << formatted.err;
    }
    fs::create_directories(mnt);
    // Relative paths, as people type them: the mount must find both again after libfuse's chdir("/").
    std::vector<std::string> args{KALLOWEN_CLI_PATH, "mount", "unit.img", "mnt", "--foreground"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The child leaves by execv or _exit only. A plain return would run the rest of the test a
    // second time, and exit() would flush buffers copied from the parent.
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      // The signal set here stays in force across execv. If the alarm ends the test process, the
      // mount gets SIGTERM and can unmount itself.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // Truncated at each start, so Log() tells of the latest mount only. Close-on-exec covers
      // just this descriptor: the copies dup2 makes do not inherit the flag, so output and error
      // output stay open in the mount.
      const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      dup2(log, 1);
      dup2(log, 2);
      // The pointers lead into the strings of `args`, which must not change or go away before
      // execv. The closing null pointer marks the end of the list.
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Waiting for the mount to appear, not timing it.
    for (int i = 0; i < 1000 && !Mounted(mnt); ++i) {
      int status = 0;
      // With WNOHANG the call returns 0 while the child runs and its pid once it has ended. That
      // call has also reaped it, so `server` goes back to -1: a later kill could otherwise reach
      // another process given the same number.
      if (waitpid(server, &status, WNOHANG) == server) {
        server = -1;
        FAIL() << "mount ended before the folder appeared: " << Log();
      }
      // 1000 rounds of 10 ms give the mount some ten seconds to appear.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Mounted(mnt)) << Log();
  }

  // Unmounts as a user would, and returns the mount's exit code.
  int Unmount() {
    // Expects the command itself to succeed, then waits for the child, so that on return the mount
    // process is gone and its closing messages are in the log.
    const CliRun run = RunCli({"unmount", mnt});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return WaitForServer();
  }

  // Blocks until the child ends, bounded by SetUp's alarm. A normal end gives its exit code, and a
  // signal gives 128 plus its number as shells do, so SIGKILL (9) gives 137. With no child to wait
  // for the result is -1, which no test takes for success.
  int WaitForServer() {
    int status = 0;
    if (server > 0 && waitpid(server, &status, 0) == server) {
      server = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return -1;
  }

  // Clears away whatever is left and may be called when nothing is. The lazy unmount (-z) detaches
  // the folder even while files in it are open. It comes before the kill, because a killed server
  // would leave a dead mount in the test's folder. A background mount has no `server`, so only the
  // first line acts on it.
  void Stop() {
    if (Mounted(mnt)) (void)RunProgram({"fusermount3", "-u", "-z", mnt});
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
      server = -1;
    }
  }

  // A log that cannot be opened reads as an empty string.
  std::string Log() const {
    std::ifstream in(logPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // `script` run by bash in the test's folder ($M is the mount).
  ProgramRun Shell(const std::string& script) const {
    // The mount's path goes into the script unquoted, so it must hold no spaces or characters bash
    // treats specially. Relative names such as `src` in the scripts resolve against the test's
    // folder.
    return RunProgram({"bash", "-c", "M=" + mnt + "\n" + script}, dir.path().string());
  }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  TempDir dir;
  std::string image = dir.File("unit.img");
  std::string mnt = dir.File("mnt");
  std::string logPath = dir.File("mount.log");
  // -1 means there is no child to signal or wait for. It is set back to that wherever the child is
  // reaped.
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
  // The `set -e` at the head of the tree script also rules the lines appended here, so a plain
  // command that fails ends the whole script with its exit code.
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
  // The comparison is made on files that `get` took from the unmounted image. Bytes that had only
  // reached the kernel's cache, and not the volume, would be missing here.
  EXPECT_EQ(Shell("diff -r src back").exitCode, 0);
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
}

// The closing df shows whether removed and moved files gave their clusters back. The root, a and
// a/empty take 3, BIG.BIN takes 184 and zero takes 1, so 188 are in use and 4095 - 188 = 3907 are
// free. A cluster still held for the removed x would lower that number.
TEST_F(MountedUnit, FoldersMovedRemovedAndCounted) {
  Mount();
  const ProgramRun run = Shell(std::string(kMakeTree) + R"sh(
cp -r src "$M/a"
mkdir -p "$M/x/y/z"
mv "$M/a/one" "$M/a/uno"                   # in its folder
mv "$M/a/uno" "$M/x/y/"                    # into another folder
mv "$M/a/deep" "$M/x/y/z/"                 # a folder with its tree
mv "$M/x/y/uno" "$M/a/zero"                # over a file in another folder
# a change of letter case: both spellings are one file to the kernel, so it goes through another name
[ "$(stat -c %i "$M/a/big.bin")" = "$(stat -c %i "$M/a/BIG.BIN")" ]
! mv "$M/a/big.bin" "$M/a/BIG.BIN" 2>/dev/null
mv "$M/a/big.bin" "$M/a/big.tmp" && mv "$M/a/big.tmp" "$M/a/BIG.BIN"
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
  // One character more than the 42 a FATX name can have.
  const std::string longName(43, 'n');
  // Each part has the greatest length a name may have, so only the whole path can be at fault: six
  // parts of 42 and five slashes make 257 characters, past the limit of 240. The first five come
  // to 214 and do fit.
  const std::string deepPath = std::string(42, 'p') + "/" + std::string(42, 'q') + "/" + std::string(42, 'r') + "/" +
                               std::string(42, 's') + "/" + std::string(42, 't') + "/" + std::string(42, 'u');
  // The cases share one volume and run in this order, and `kept` stays behind for the ones after
  // it. 4 GiB is 4294967296, one more than a 32-bit size can say. The last case asks for 9000000
  // bytes of a unit of 8388608.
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
    // Each tool picks its own exit code, so only failure as such is asked for. The text of the
    // system error in its message tells which errno the mount gave.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, c.error)) << run.output;
  }
  // Names match regardless of letter case: one file, two spellings.
  const ProgramRun cased = Shell("rm \"$M/too-big\" && echo once > \"$M/Mixed.Txt\" && echo twice >> \"$M/MIXED.TXT\" && ls \"$M\" | grep -ci mixed && cat \"$M/mixed.txt\"");
  // The leading 1 is grep's count of entries matching in any letter case: the second spelling made
  // no second file. The full disk's file had to go first, or there would be no room for the new
  // content.
  EXPECT_EQ(cased.output, "1\nonce\ntwice\n");
  EXPECT_EQ(Unmount(), 0) << Log();
  const CliRun check = RunCli({"check", image});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(MountedUnit, ASignalUnmountsAndTheCheckFollows) {
  // A fatal assertion inside a helper leaves only the helper. Without this wrapper the test would
  // go on against a folder that is not mounted.
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  ASSERT_EQ(Shell("echo kept > \"$M/kept.txt\"").exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Signal(SIGTERM));
  // Waits without calling `unmount`: the signal alone has to take the mount down and end it with
  // 0.
  EXPECT_EQ(WaitForServer(), 0) << Log();
  EXPECT_FALSE(Mounted(mnt));
  EXPECT_TRUE(Contains(Log(), "checked unit.img: consistent")) << Log();
  const CliRun listed = RunCli({"ls", image});
  // The root and kept.txt take one cluster each, which leaves 509. 509 clusters of 16384 bytes are
  // 8339456 bytes, or 7.95 MiB, shown rounded as 8.0.
  EXPECT_EQ(listed.out, "kept.txt\n\n509 blocks free (8.0 MiB)\n");
}

TEST_F(MountedUnit, ReadOnlyMountsRefuseChanges) {
  Mount("8M", {"--read-only"});
  const ProgramRun run = Shell("touch \"$M/x\"");
  EXPECT_TRUE(Contains(run.output, "Read-only file system")) << run.output;
  EXPECT_EQ(Unmount(), 0) << Log();
  // The test's own folder exists but has nothing mounted on it, which must give a different code
  // from a mount that is busy.
  const CliRun none = RunCli({"unmount", dir.path().string()});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_TRUE(Contains(none.err, "no memory unit is mounted at ")) << none.err;
}

// The table starts at byte 4096 with two bytes for each cluster. The root holds cluster 1 and the
// new folder cluster 2, so zeroing the two bytes at 4100 marks that folder's cluster free while
// its entry still points there.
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
  ASSERT_NO_FATAL_FAILURE(Mount("64M"));
  // Copies one after another; the mount is killed once a few are done.
  ASSERT_EQ(Shell("head -c 1500000 /dev/urandom > src.bin").exitCode, 0);
  // The copies run in a child of their own, because Shell returns only when its script has ended
  // and the kill has to come while copying goes on.
  const pid_t copier = fork();
  ASSERT_GE(copier, 0);
  if (copier == 0) {
    // A copy of 1500000 bytes takes 92 clusters, so all 40 take 3680 of the 4095: the volume does
    // not fill up, and copies fail because of the kill. The first failure ends the script, which
    // lets the waitpid below return.
    const std::string script = "for i in $(seq 1 40); do cp src.bin \"" + mnt + "/f$i\" || exit 0; done";
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The copies go one after another, so once f6 appears the script is past the first five. The
  // wait is limited to about 15 seconds, after which the kill comes all the same.
  for (int i = 0; i < 3000 && !fs::exists(mnt + "/f6"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // SIGKILL cannot be caught, so the mount gets no chance to write out what it holds or to
  // unmount. The folder stays listed as mounted until fusermount3 detaches it.
  Signal(SIGKILL);
  WaitForServer();
  (void)RunProgram({"fusermount3", "-u", "-z", mnt});
  waitpid(copier, nullptr, 0);
  EXPECT_FALSE(Mounted(mnt));

  // At most clusters nothing reaches; the repair frees them.
  const CliRun check = RunCli({"check", image, "--json"});
  EXPECT_TRUE(Contains(check.out, "\"fatx\": true")) << check.out;
  // The stream is a temporary, closed at the end of this statement, so jq finds the file complete.
  std::ofstream(dir.File("check.json")) << check.out;
  // `unique` folds repeated kinds into one, so any number of lost clusters gives the single word
  // lostClusters. No problems at all gives an empty line.
  const ProgramRun problems = RunProgram({"jq", "-r", "[.problems[].kind] | unique | join(\",\")", dir.File("check.json")});
  EXPECT_TRUE(problems.output == "\n" || problems.output == "lostClusters\n") << check.out;
  const CliRun repaired = RunCli({"check", image, "--repair", "--yes"});
  EXPECT_EQ(repaired.exitCode, 0) << repaired.out << repaired.err;
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);

  // Every file is whole or empty (made, not yet put): never a mix.
  ASSERT_EQ(RunCli({"get", image, "/", dir.File("back")}).exitCode, 0);
  const ProgramRun files = Shell("for f in back/*; do if [ -s \"$f\" ]; then cmp -s \"$f\" src.bin && echo whole || echo MIXED; else echo empty; fi; done | sort | uniq -c");
  EXPECT_FALSE(Contains(files.output, "MIXED")) << files.output;
  // Guards against an empty result: if no copy had reached the volume, the check for MIXED would
  // pass with nothing tested.
  EXPECT_TRUE(Contains(files.output, "whole")) << files.output;
}

// --- one file, one state: the faults of a mount that served paths ---------------------------

std::string Slurp(const std::string& path) {
  // Each call opens the file anew, so on the mount it shows what a new reader sees. A file that
  // cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default flags replace the content; a caller can pass O_APPEND instead. The result of close
// is checked as well, because a file system may report a failed write only there. A fatal failure
// ends this helper, not the test.
void Spit(const std::string& path, const std::string& text, int flags = O_WRONLY | O_CREAT | O_TRUNC) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())) << std::strerror(errno);
  ASSERT_EQ(close(fd), 0) << std::strerror(errno);
}

// A file as the volume holds it, read by `get` once the folder is unmounted.
std::string GotFrom(const std::string& image, const std::string& path, const std::string& into) {
  // The earlier result goes first, so that bytes left by a previous call cannot pass for what the
  // volume holds now.
  fs::remove(into);
  const CliRun got = RunCli({"get", image, path, into});
  EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
  return Slurp(into);
}

// pread leaves the descriptor's position alone, so a check in between does not move where the next
// write lands. The result is cut to what was read: asking for more than expected shows surplus
// bytes, and an error gives an empty string.
std::string ReadAt(int fd, std::size_t count, off_t offset) {
  std::string got(count, '\0');
  const ssize_t n = pread(fd, got.data(), count, offset);
  got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return got;
}

// Each case: calls on the mount from this process, as programs make them.
TEST_F(MountedUnit, EveryDescriptorSeesEveryWriteAndOpenFilesOutliveTheirNames) {
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  const std::string m = mnt + "/";
  // The cases run in order on one mount, and a fatal failure inside one leaves only its lambda.
  // save.dat, which the last case writes, is read again after the unmount.
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"an unlinked open file is truncated and read", [&] {
         Spit(m + "f", "0123456789");
         const int fd = open((m + "f").c_str(), O_RDWR);
         ASSERT_GE(fd, 0);
         // Only the name goes: the file has to live on until its last descriptor is closed, and so
         // still be read, cut and measured below.
         ASSERT_EQ(unlink((m + "f").c_str()), 0);
         EXPECT_EQ(ReadAt(fd, 4, 2), "2345");
         EXPECT_EQ(ftruncate(fd, 3), 0) << std::strerror(errno);
         struct stat st {};
         EXPECT_EQ(fstat(fd, &st), 0);
         EXPECT_EQ(st.st_size, 3);
         EXPECT_EQ(ReadAt(fd, 10, 0), "012");
         close(fd);
         EXPECT_FALSE(fs::exists(m + "f"));
       }},
      {"a case-only rename onto an open file", [&] {
         Spit(m + "F0", "kept");
         const int fd = open((m + "f0").c_str(), O_RDWR);
         ASSERT_GE(fd, 0);
         // rename reports success when both names lead to the same file and leaves it in place.
         // The shell test sees mv refuse the same change, as mv compares the two files first.
         EXPECT_EQ(rename((m + "F0").c_str(), (m + "f0").c_str()), 0) << std::strerror(errno);
         EXPECT_EQ(ReadAt(fd, 10, 0), "kept");
         EXPECT_EQ(ftruncate(fd, 2), 0);
         close(fd);
         EXPECT_EQ(Slurp(m + "F0"), "ke");
         EXPECT_EQ(unlink((m + "f0").c_str()), 0);
       }},
      {"a rename of the name an open file was found by, then of its other spelling", [&] {
         Spit(m + "F1", "one");
         const int fd = open((m + "f1").c_str(), O_RDWR);
         ASSERT_GE(fd, 0);
         // The descriptor was opened as f1, and the file is renamed by its other spelling. The
         // write below must reach the file under its new name, not bring the old one back.
         EXPECT_EQ(rename((m + "F1").c_str(), (m + "G1").c_str()), 0);
         EXPECT_NE(rename((m + "f1").c_str(), (m + "f1").c_str()), 0);  // gone: ENOENT, never a wait
         EXPECT_EQ(write(fd, "ONE", 3), 3);
         close(fd);
         EXPECT_EQ(Slurp(m + "g1"), "ONE");
         EXPECT_EQ(unlink((m + "G1").c_str()), 0);
       }},
      {"a reader between two appends", [&] {
         const int logger = open((m + "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
         ASSERT_GE(logger, 0);
         EXPECT_EQ(write(logger, "first\n", 6), 6);
         // A whole open, read and close by another descriptor falls between the two appends. It
         // must see the first line and must not disturb where the second goes.
         EXPECT_EQ(Slurp(m + "log"), "first\n");
         EXPECT_EQ(write(logger, "second\n", 7), 7);
         close(logger);
         EXPECT_EQ(Slurp(m + "log"), "first\nsecond\n");
       }},
      {"two appending writers", [&] {
         const int a = open((m + "two").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
         const int b = open((m + "TWO").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
         ASSERT_GE(a, 0);
         ASSERT_GE(b, 0);
         for (int i = 0; i < 2; ++i) {
           EXPECT_EQ(write(a, "A\n", 2), 2);
           EXPECT_EQ(write(b, "B\n", 2), 2);
         }
         close(a);
         close(b);
         // Each append has to land at the end as the other descriptor left it, at offsets 0, 2, 4
         // and 6. A writer that kept its own idea of the length would overwrite the other's lines.
         EXPECT_EQ(Slurp(m + "two"), "A\nB\nA\nB\n");
       }},
      {"a descriptor opened earlier writes into another's closed bytes", [&] {
         Spit(m + "early", "");
         const int early = open((m + "early").c_str(), O_RDWR);
         ASSERT_GE(early, 0);
         Spit(m + "early", std::string(1000, 'x'));
         // `early` was opened while the file was empty. If it worked on the content of that
         // moment, its close would lose the 1000 bytes written since. The right result keeps 100
         // bytes before and 890 after the ten it writes.
         EXPECT_EQ(pwrite(early, "0123456789", 10, 100), 10);
         close(early);
         EXPECT_EQ(Slurp(m + "early"), std::string(100, 'x') + "0123456789" + std::string(890, 'x'));
       }},
      {"truncate by path while open, then write", [&] {
         Spit(m + "cut", "old content");
         const int fd = open((m + "cut").c_str(), O_RDWR);
         ASSERT_GE(fd, 0);
         // Nothing has been read or written through `fd`, so its position is still 0 and the write
         // below gives exactly "new", with no tail of the old content.
         EXPECT_EQ(truncate((m + "cut").c_str(), 0), 0);
         EXPECT_EQ(write(fd, "new", 3), 3);
         EXPECT_EQ(close(fd), 0);
         EXPECT_EQ(Slurp(m + "cut"), "new");
       }},
      {"two writers into the two halves", [&] {
         Spit(m + "halves", std::string(20, '.'));
         const int first = open((m + "halves").c_str(), O_WRONLY);
         const int second = open((m + "HALVES").c_str(), O_WRONLY);
         EXPECT_EQ(pwrite(first, "aaaaaaaaaa", 10, 0), 10);
         EXPECT_EQ(pwrite(second, "bbbbbbbbbb", 10, 10), 10);
         // The close that comes second must not put back the dots its writer saw in the other half
         // when it opened the file.
         EXPECT_EQ(close(first), 0);
         EXPECT_EQ(close(second), 0);
         EXPECT_EQ(Slurp(m + "halves"), "aaaaaaaaaabbbbbbbbbb");
       }},
      {"a reader sees a writer's bytes while it is open", [&] {
         const int writer = open((m + "live").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(writer, 0);
         EXPECT_EQ(write(writer, "now", 3), 3);
         EXPECT_EQ(Slurp(m + "live"), "now");
         close(writer);
       }},
      {"two spellings of one name are one file", [&] {
         Spit(m + "save.dat", "a longer first content\n");
         Spit(m + "SAVE.DAT", "short\n");
         Spit(m + "save.dat", "appended\n", O_WRONLY | O_APPEND);
         EXPECT_EQ(Slurp(m + "Save.Dat"), "short\nappended\n");
         struct stat lower {}, upper {};
         EXPECT_EQ(stat((m + "save.dat").c_str(), &lower), 0);
         EXPECT_EQ(stat((m + "SAVE.DAT").c_str(), &upper), 0);
         // Tools tell whether two paths are one file by the inode number, so both spellings have
         // to report the same one.
         EXPECT_EQ(lower.st_ino, upper.st_ino);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    // Stops at the case that brought the mount down, rather than let those after it fail for the
    // same reason.
    ASSERT_TRUE(fs::exists(mnt)) << "the mount went away: " << Log();
  }
  EXPECT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
  EXPECT_EQ(GotFrom(image, "/save.dat", dir.File("got")), "short\nappended\n");
}

TEST_F(MountedUnit, AFailedOverwriteNeverReplacesTheOriginal) {
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  // Takes 306 clusters of 16 KiB. With the root's one, that leaves 204 of the unit's 511 for a
  // replacement.
  const std::string original(5000000, 'o');
  Spit(mnt + "/big", original);
  // A replacement is written beside the original: 5,000,000 bytes more do not fit in 8 MiB.
  const int fd = open((mnt + "/big").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const std::string piece(1 << 20, 'n');
  int failedAt = -1;
  // A piece takes 64 clusters. Three of them need 192 of the 204 free ones and a fourth would need
  // 256, so a write has to fail before the loop runs out.
  for (int i = 0; i < 5 && failedAt < 0; ++i) {
    if (write(fd, piece.data(), piece.size()) < 0) {
      EXPECT_EQ(errno, ENOSPC);
      failedAt = i;
    }
  }
  EXPECT_GE(failedAt, 1) << "the first write past the free space fails";
  close(fd);
  // The file was opened with O_TRUNC, yet its old content must be back: a replacement that could
  // not be written in full is dropped whole.
  EXPECT_EQ(Slurp(mnt + "/big"), original);
  // Two new files at once: the second's write fails where the space runs out, not its close.
  ASSERT_EQ(unlink((mnt + "/big").c_str()), 0);
  const int one = open((mnt + "/one").c_str(), O_WRONLY | O_CREAT, 0644);
  const int two = open((mnt + "/two").c_str(), O_WRONLY | O_CREAT, 0644);
  bool twoFailed = false;
  // Both files in full would need 2 x 320 = 640 clusters, more than the unit has. So a write to
  // `two` must fail, while all five to `one` must still succeed.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(write(one, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    if (write(two, piece.data(), piece.size()) < 0) twoFailed = true;
    if (i == 1) {
      // Another file put meanwhile writes the table with the clusters both are taking.
      const int small = open((mnt + "/small").c_str(), O_WRONLY | O_CREAT, 0644);
      EXPECT_EQ(write(small, "s", 1), 1);
      EXPECT_EQ(fsync(small), 0);
      close(small);
    }
  }
  EXPECT_TRUE(twoFailed);
  EXPECT_EQ(close(one), 0);
  EXPECT_EQ(close(two), 0);
  EXPECT_EQ(fs::file_size(mnt + "/one"), 5u << 20);
  EXPECT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
}

TEST_F(MountedUnit, AFolderMoveIsDecidedWholeAndTimesAreKeptAsFatxCan) {
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  // A move that should fail stands as the condition of an `if`, where `set -e` does not act, and
  // its message goes to `err` for the grep. Below src the path has 224 characters; moved under the
  // 42-character folder it would have 267, past 240. The 5000000-byte file takes 306 clusters, so
  // two of it need 612, more than the unit has.
  const ProgramRun run = Shell(R"sh(
set -e
deep=$(printf 'd%.0s' $(seq 1 42))
mkdir -p "$M/src/$deep/$deep/$deep/$deep/$deep" "$M/$deep"
echo x > "$M/src/$deep/$deep/$deep/$deep/$deep/file"
# deepest path past 240 characters at the target: refused, nothing moved
if mv "$M/src" "$M/$deep/" 2>err; then echo moved; exit 1; fi
grep -q 'File name too long' err
[ ! -e "$M/$deep/src" ] && [ -f "$M/src/$deep/$deep/$deep/$deep/$deep/file" ]
# a folder whose file does not fit twice
mkdir "$M/full" "$M/into"
head -c 5000000 /dev/zero > "$M/full/big"
if mv "$M/full" "$M/into/" 2>err; then echo moved; exit 1; fi
grep -q 'No space left on device' err
[ ! -e "$M/into/full" ] && [ -f "$M/full/big" ]
# a file made at once after a move
mkdir "$M/m1"; mv "$M/m1" "$M/into/"; echo y > "$M/into/m1/now"
# a folder's time follows its entries
touch -d '2010-01-01 00:00:00' "$M/into"
echo z > "$M/into/new"
[ "$(stat -c %Y "$M/into")" -gt "$(date -d '2011-01-01' +%s)" ]
# times FATX cannot hold are refused
if touch -d '1999-12-31 12:00:00' "$M/into/new" 2>err; then echo taken; exit 1; fi
grep -q 'Invalid argument' err
)sh");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
}

TEST_F(MountedUnit, RsyncTwiceSendsNothingTheSecondTime) {
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  // rsync passes over a file whose size and time match, and -i also lists a time or mode that
  // differs. An odd second and mode 600 are things FATX has no place for, so this asks whether
  // they still look the same to rsync while the unit stays mounted.
  const ProgramRun run = Shell(std::string(kMakeTree) + R"sh(
touch -d '2024-05-17 13:45:31' src/one   # an odd second: FATX keeps two-second steps
chmod 600 src/deep/cluster
rsync -a src/ "$M/r/"
rsync -a --stats src/ "$M/r/" | grep 'Number of regular files transferred'
rsync -ai src/ "$M/r/" | sed 's/^/changed: /'
)sh");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "Number of regular files transferred: 0")) << run.output;
  EXPECT_FALSE(Contains(run.output, "changed: ")) << run.output;  // nor a time or a mode to set again
  EXPECT_EQ(Unmount(), 0) << Log();
}

TEST_F(MountedUnit, BusyFoldersSecondMountsAndMissingTemporaryFoldersAreSaid) {
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  Spit(mnt + "/held", "x");
  // An open descriptor is enough to make the folder busy. It is closed again before the unmount at
  // the end, which would be refused for the same reason.
  const int held = open((mnt + "/held").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const CliRun busy = RunCli({"unmount", mnt});
  EXPECT_EQ(busy.exitCode, 5) << busy.err;
  EXPECT_TRUE(Contains(busy.err, "is busy")) << busy.err;
  close(held);
  fs::create_directories(dir.File("again"));
  // Even a second mount that would only read is refused while the first holds the unit. `timeout`
  // keeps a foreground mount that wrongly starts from holding the test, and the text looked for
  // tells a refusal from a timeout.
  for (const char* mode : {"--read-only", "--foreground"}) {
    const ProgramRun second = Shell(std::string("timeout 10 ") + KALLOWEN_CLI_PATH + " mount unit.img again " + mode);
    EXPECT_NE(second.exitCode, 0) << mode;
    EXPECT_TRUE(Contains(second.output, "in use")) << second.output;
  }
  EXPECT_EQ(Unmount(), 0) << Log();
  // The unit is free again by now, so the temporary folder that does not exist is what has to stop
  // this mount, and the message must name it.
  const ProgramRun noTemp =
      Shell(std::string("TMPDIR=$PWD/none timeout 10 ") + KALLOWEN_CLI_PATH + " mount unit.img again --foreground");
  EXPECT_NE(noTemp.exitCode, 0);
  EXPECT_TRUE(Contains(noTemp.output, "none")) << noTemp.output;
  EXPECT_FALSE(Mounted(dir.File("again")));
}

TEST_F(MountedUnit, ABackgroundMountServesUntilUnmountedAndChecksTheUnit) {
  ASSERT_EQ(RunCli({"format", image, "--size", "8M"}).exitCode, 0);
  fs::create_directories(mnt);
  // Its closing check goes to the system log: the command's own output ends when it is mounted.
  const ProgramRun mounted = Shell(std::string("timeout 20 ") + KALLOWEN_CLI_PATH + " mount unit.img mnt");
  ASSERT_EQ(mounted.exitCode, 0) << mounted.output;
  ASSERT_TRUE(Mounted(mnt));
  Spit(mnt + "/kept", "kept");
  const CliRun unmounted = RunCli({"unmount", mnt});
  EXPECT_EQ(unmounted.exitCode, 0) << unmounted.err;
  EXPECT_FALSE(Mounted(mnt));
  // Read straight after `unmount` returns, so by then the content has to be in the image and the
  // image free for another command.
  EXPECT_EQ(GotFrom(image, "/kept", dir.File("got")), "kept");
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
}

// The kernel keeps a name for a file case-sensitively: another spelling it holds of a file just
// renamed or unlinked is one it keeps for no time, and is told to drop, within a clock tick of it
// (docs/mount.md). The model waits that tick out rather than test the kernel's cache.
void SettleOtherSpellings() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Random calls against a model of what they should do: several descriptors per file, names in
// mixed letter case, open files unlinked and renamed over. Seeded, so a failure comes back.
TEST_F(MountedUnit, RandomCallsAgreeWithTheModel) {
  ASSERT_NO_FATAL_FAILURE(Mount("8M"));
  std::mt19937 random(20270102);
  // Six spellings of four files, so that calls often meet the same file under another letter case.
  const std::vector<std::string> names{"a", "A", "b", "B", "c", "Long.Name"};
  // Folds a name to lower case, so that the model finds one file for all its spellings. The cast
  // is needed because tolower is undefined for negative values, which a plain char can have.
  const auto key = [](std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  using Content = std::shared_ptr<std::string>;
  // The content is shared between this map and the open descriptors. Removing or replacing a name
  // drops only the map's share, so a file without a name lives on in the model for as long as a
  // descriptor holds it.
  std::map<std::string, Content> files;  // by name key
  struct Open {
    int fd;
    Content content;
    bool append;
  };
  std::vector<Open> open_;
  // `n` must be above zero. Steps that pick an open file first leave when there is none, and the
  // other ranges have a constant added or are fixed.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> done;  // the calls so far, told with a failure
  // Gives the last 25 calls only: after 100 calls it starts at index 75.
  const auto told = [&] {
    std::string text;
    for (std::size_t i = done.size() > 25 ? done.size() - 25 : 0; i < done.size(); ++i) text += done[i] + "\n";
    return text;
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + ", after:\n" + told());
    const std::string name = names[pick(names.size())];
    const std::string path = mnt + "/" + name;
    // Eight equal chances, two of them for writing. A step that needs an open file and finds none
    // does nothing.
    switch (pick(8)) {
      case 0: {  // open, maybe creating, maybe appending
        const bool append = pick(3) == 0;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | (append ? O_APPEND : 0), 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // Looking up a new name adds an empty pointer, filled on the next line. For a known name
        // the descriptor gets the content that earlier ones already share, because open is called
        // without O_TRUNC.
        Content& content = files[key(name)];
        if (!content) content = std::make_shared<std::string>();
        open_.push_back({fd, content, append});
        done.push_back("open " + name + (append ? " append" : "") + " -> " + std::to_string(fd));
        break;
      }
      case 1:
      case 2: {  // write somewhere
        if (open_.empty()) break;
        Open& o = open_[pick(open_.size())];
        const std::string bytes(1 + pick(3000), static_cast<char>('a' + pick(26)));
        // Without append the place may lie up to 99 bytes past the end. Appending uses plain
        // write, because on Linux pwrite to an O_APPEND descriptor ignores the offset it is given.
        const std::size_t at = o.append ? o.content->size() : pick(o.content->size() + 100);
        const ssize_t n = o.append ? write(o.fd, bytes.data(), bytes.size())
                                   : pwrite(o.fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        ASSERT_EQ(n, static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
        // A write past the end leaves a gap that reads as zeros: 5 bytes at 50 into a file of 10
        // make it 55 long, with zeros from 10 to 49.
        if (o.content->size() < at + bytes.size()) o.content->resize(at + bytes.size(), '\0');
        o.content->replace(at, bytes.size(), bytes);
        done.push_back("write " + std::to_string(o.fd) + " " + std::to_string(bytes.size()) + " at " + std::to_string(at));
        break;
      }
      case 3: {  // read it all back
        if (open_.empty()) break;
        Open& o = open_[pick(open_.size())];
        // Asks for ten bytes more than the model holds, so that a file that is too long shows up
        // too.
        ASSERT_EQ(ReadAt(o.fd, o.content->size() + 10, 0), *o.content) << o.fd;
        done.push_back("read " + std::to_string(o.fd));
        break;
      }
      case 4: {  // close
        if (open_.empty()) break;
        const std::size_t i = pick(open_.size());
        ASSERT_EQ(close(open_[i].fd), 0) << std::strerror(errno);
        done.push_back("close " + std::to_string(open_[i].fd));
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
      case 5: {  // unlink, open or not
        const bool there = files.count(key(name)) > 0;
        // Must succeed exactly when the model has the name, in whatever letter case it was made.
        // Descriptors on the file stay in `open_` and go on being used.
        ASSERT_EQ(unlink(path.c_str()) == 0, there) << std::strerror(errno);
        files.erase(key(name));
        done.push_back("unlink " + name);
        SettleOtherSpellings();
        break;
      }
      case 7: {  // cut short or lengthened through a descriptor
        if (open_.empty()) break;
        Open& o = open_[pick(open_.size())];
        // Anything from 0 to 1999 bytes past the current length. Bytes gained this way must read
        // as zeros, as the resize below fills them.
        const std::size_t size = pick(o.content->size() + 2000);
        ASSERT_EQ(ftruncate(o.fd, static_cast<off_t>(size)), 0) << std::strerror(errno);
        o.content->resize(size, '\0');
        done.push_back("ftruncate " + std::to_string(o.fd) + " " + std::to_string(size));
        break;
      }
      case 6: {  // rename over another name
        const std::string to = names[pick(names.size())];
        const int result = rename(path.c_str(), (mnt + "/" + to).c_str());
        const bool there = files.count(key(name)) > 0;
        ASSERT_EQ(result == 0, there) << name << " -> " << to << ": " << std::strerror(errno) << Log();
        done.push_back("rename " + name + " " + to);
        SettleOtherSpellings();
        // Between two spellings of one file the model has nothing to change, and the erase would
        // lose the file. Otherwise the target's old content leaves the map but stays with the
        // descriptors open on it.
        if (there && key(to) != key(name)) {
          files[key(to)] = files[key(name)];
          files.erase(key(name));
        }
        break;
      }
    }
    // Reads by the lower-case key through a new descriptor, often while others are still open on
    // the same file.
    if (step % 50 == 0) {
      // Every file as its name reads it.
      for (const auto& [k, content] : files) ASSERT_EQ(Slurp(mnt + "/" + k), *content) << k;
    }
  }
  // Closed before the last comparison, so that it sees what the closes left behind, and before the
  // unmount, which an open file would make fail as busy.
  for (const Open& o : open_) close(o.fd);
  for (const auto& [k, content] : files) ASSERT_EQ(Slurp(mnt + "/" + k), *content) << k;
  EXPECT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
  // Compares once more from the image itself, with the mount and the kernel's cache of it out of
  // the way.
  for (const auto& [k, content] : files) {
    EXPECT_EQ(GotFrom(image, "/" + k, dir.File("got")), *content) << k;
  }
}

}  // namespace
}  // namespace kallowen::testing
