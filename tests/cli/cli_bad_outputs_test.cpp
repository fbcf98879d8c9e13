// SPDX-License-Identifier: GPL-3.0-or-later
// Image-file outputs that must be refused or must fail cleanly, one table per
// concern: outputs refused before anything is written (a drive, the input
// itself, an input that is no file), targets that fail as they are written (a
// size limit, a long name, dangling and looping links, a folder that cannot
// be written, a FIFO whose reader leaves), each signal that ends a program
// while it saves, a file of another user replaced by root, a standard output
// that cannot be written, and links in a sticky folder by their owners; then a
// name another user swaps for a link while root saves. Through the built
// program, on real loop devices, with real signals and a real second user.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/watched_run.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kImageBytes = 300000;

void Skipped(const std::string& name, const std::string& why) {
  std::printf("skipped \"%s\": %s\n", name.c_str(), why.c_str());
}

// A loop device with an ext2 file system mounted on it, or, where mounting is
// not possible, held open exclusively as a running stick write would.
class BusyDevice {
 public:
  BusyDevice(const TempDir& dir, std::string& whyNot) {
    const std::string file = dir.File("busy.fs");
    MakeDeviceFile(file, 4 << 20, {});
    if (std::system(("mkfs.ext2 -q -F " + file + " >/dev/null 2>&1").c_str()) != 0) whyNot = "mkfs.ext2 failed";
    loop_ = LoopDevice::Attach(file, whyNot);
    if (!loop_) return;
    mountPoint_ = dir.File("mnt");
    fs::create_directory(mountPoint_);
    if (mount(loop_->path().c_str(), mountPoint_.c_str(), "ext2", 0, nullptr) == 0) {
      how_ = "mounted";
    } else {
      mountPoint_.clear();
      held_ = open(loop_->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
      how_ = "held with O_EXCL";
    }
  }
  ~BusyDevice() {
    if (!mountPoint_.empty()) umount(mountPoint_.c_str());
    if (held_ >= 0) close(held_);
  }
  const LoopDevice* loop() const { return loop_.get(); }
  const std::string& how() const { return how_; }

 private:
  std::unique_ptr<LoopDevice> loop_;
  std::string mountPoint_;
  std::string how_;
  int held_ = -1;
};

class CliBadOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(image_, FatxImage(kImageBytes));
    WriteFileBytes(dir_.File("f"), FatxImage(kImageBytes));  // a file standing in for a drive
  }

  // Whether the program can be caught as it creates its temporary file.
  bool CanWatch() const { return geteuid() == 0 && CanWatchOpens(dir_.path().string()); }

  // Runs the program with OUT holding old_ (then changed by `prepare`) and
  // checks what every bad output must end with: the exit code (-1: ended by
  // `signal`), at most one line on standard error, holding `inErr`, no
  // temporary file left, OUT as it was unless the run succeeded, and, for a
  // watched run, a temporary file never more open than OUT (the umask may
  // narrow it until the mode is set). Returns OUT as it was before the run.
  struct stat RunAndCheck(const std::vector<std::string>& args, const How& how, int exitCode, int signal,
                          const std::string& inErr, const std::function<void()>& prepare = {}) {
    WriteFileBytes(out_, old_);
    if (prepare) prepare();
    struct stat outBefore {};
    stat(out_.c_str(), &outBefore);

    const Ended ended = Start(args, how);
    EXPECT_EQ(ended.exitCode, exitCode) << ended.err;
    EXPECT_EQ(ended.signal, signal) << ended.err;
    EXPECT_TRUE(Contains(ended.err, inErr)) << ended.err;
    EXPECT_LE(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << "one line at most: " << ended.err;
    EXPECT_EQ(TemporaryFilesIn(dir_.path()), std::vector<std::string>{});
    if (how.signalAtTemporary != 0 || exitCode != 0) {
      EXPECT_EQ(ReadFileBytes(out_), old_) << "OUT must stay as it was";
    }
    if (!how.watch.empty()) {
      if (!ended.temporary) {
        ADD_FAILURE() << "no temporary file was created";
      } else {
        EXPECT_EQ(ended.temporary->st_mode & 07777 & ~outBefore.st_mode, 0u)
            << std::oct << (ended.temporary->st_mode & 07777) << " for a file of " << (outBefore.st_mode & 07777);
      }
    }
    return outBefore;
  }

  TempDir dir_;
  std::string image_ = dir_.File("in.img");
  std::string out_ = dir_.File("out.img");
  std::vector<std::uint8_t> old_ = PatternBytes(5000, 7);  // what OUT held before
};

// A check that `path`'s first `bytes` are after the run what they are now.
std::function<void()> LeftAsItWas(const std::string& path, std::size_t bytes) {
  return [path, bytes, before = ReadRange(path, 0, bytes)] { EXPECT_EQ(ReadRange(path, 0, bytes), before) << path; };
}

// Refused before anything is written: a drive where an image file goes, the
// input file itself as the output, an input that is no file.
TEST_F(CliBadOutputs, RefusedOutputsAndInputsWriteNothing) {
  std::string whyNoLoop;
  MakeDeviceFile(dir_.File("stick"), 4 << 20, FatxImage(1 << 20));
  const auto loop = LoopDevice::Attach(dir_.File("stick"), whyNoLoop);
  const BusyDevice busy(dir_, whyNoLoop);
  fs::create_symlink(image_, dir_.File("link-to-in.img"));
  const std::string noWriter = dir_.File("no-writer.fifo");
  ASSERT_EQ(mkfifo(noWriter.c_str(), 0644), 0);

  struct Refusal {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    std::string inErr;
    std::function<void()> untouched;  // what the program was pointed at is as it was; none for a FIFO
    How how = {};
  };
  std::vector<Refusal> rows;
  if (loop) {
    const std::string device = loop->path();
    rows.push_back({"convert onto a loop device", {"convert", image_, device, "--capacity", "64"}, 5,
                    device + ": is a drive, not an image file; nothing written (use `kallowen-cli write`",
                    LeftAsItWas(device, 2 << 20)});
    rows.push_back({"dump onto a loop device", {"dump", dir_.File("f"), device}, 5, "is a drive",
                    LeftAsItWas(device, 2 << 20)});
  } else {
    Skipped("convert and dump onto a loop device", "no loop device: " + whyNoLoop);
  }
  if (busy.loop()) {
    const std::string device = busy.loop()->path();
    rows.push_back({"dump onto a busy device (" + busy.how() + ")", {"dump", dir_.File("f"), device}, 5,
                    "use `kallowen-cli write`", LeftAsItWas(device, 4 << 20)});
  } else {
    Skipped("dump onto a busy device", "no loop device: " + whyNoLoop);
  }
  rows.push_back({"convert X X", {"convert", image_, image_, "--capacity", "256"}, 5,
                  image_ + ": is the input file itself; nothing written", LeftAsItWas(image_, kImageBytes)});
  rows.push_back({"convert X onto a link to X", {"convert", image_, dir_.File("link-to-in.img"), "--capacity", "64"},
                  5, "is the input file itself", LeftAsItWas(image_, kImageBytes)});
  rows.push_back({"dump ./f ./f", {"dump", "./f", "./f"}, 5, "./f: is the input file itself",
                  LeftAsItWas(dir_.File("f"), kImageBytes), {.cwd = dir_.path().string()}});
  rows.push_back({"convert from a FIFO nobody writes", {"convert", noWriter, out_, "--capacity", "64"}, 3,
                  "kallowen-cli: " + noWriter + ": not a file or a drive\n", {}});
  rows.push_back({"check of a FIFO nobody writes", {"check", noWriter}, 3, noWriter + ": not a file or a drive", {}});

  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    RunAndCheck(row.args, row.how, row.exitCode, 0, row.inErr);
    if (row.untouched) row.untouched();
  }
}

// Targets that fail as they are written, each with one line and nothing left
// behind, and a long name that works.
TEST_F(CliBadOutputs, TargetsThatCannotBeWrittenFailCleanly) {
  const bool root = geteuid() == 0;
  const std::string longName = dir_.File(std::string(250, 'n'));
  const std::string dangling = dir_.File("dangling.img");
  fs::create_symlink(dir_.File("nowhere.img"), dangling);
  const std::string looping = dir_.File("looping.img");
  fs::create_symlink(looping, looping);
  const std::string readOnce = dir_.File("read-once.fifo");
  ASSERT_EQ(mkfifo(readOnce.c_str(), 0644), 0);
  // A folder nobody may create files in; as root the program runs as nobody there.
  const std::string readOnly = dir_.File("read-only");
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  const std::optional<std::pair<uid_t, gid_t>> nobody = Nobody();
  // The other user runs a copy of the program in the test's folder: the build
  // may lie in a folder only its owner can enter (a home on Debian 12).
  const std::string staged = dir_.File("kallowen-cli");
  bool reachable = false;
  if (root && nobody) {
    fs::copy_file(KALLOWEN_CLI_PATH, staged);
    fs::permissions(staged, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    reachable = UserCanRun(nobody->first, staged);
  }
  const uid_t unprivileged = reachable ? nobody->first : 0;

  struct Target {
    std::string name;
    std::vector<std::string> args;
    How how;
    int exitCode;
    std::string inErr;
    std::function<void()> after = {};
  };
  std::vector<Target> rows = {
      {"a file-size limit", {"convert", image_, out_, "--capacity", "256"}, {.fileSizeLimit = 100000}, 4,
       "cannot write " + out_ + ": File too large\n"},
      {"a name of 250 bytes", {"convert", image_, longName, "--capacity", "128"}, {}, 0, "",
       [&] { EXPECT_EQ(ReadFileBytes(longName), ExpandedLayoutOf(FatxImage(kImageBytes), 12288)); }},
      {"convert into a dangling link", {"convert", image_, dangling, "--capacity", "64"}, {}, 4,
       "cannot open for writing " + dangling + ": No such file or directory\n",
       [&] {
         EXPECT_TRUE(fs::is_symlink(dangling));
         EXPECT_FALSE(fs::exists(dir_.File("nowhere.img"))) << "created through the link";
       }},
      {"dump into a looping link", {"dump", dir_.File("f"), looping}, {}, 4,
       "cannot open for writing " + looping + ": Too many levels of symbolic links\n",
       [&] { EXPECT_TRUE(fs::is_symlink(looping)); }},
      {"dump into a FIFO whose reader leaves", {"dump", dir_.File("f"), readOnce}, {.fifoReadOnce = readOnce}, 4,
       "kallowen-cli: cannot write " + readOnce + ": Broken pipe\n"},
  };
  if (!root || unprivileged != 0) {
    rows.push_back({"convert into a folder that cannot be written",
                    {"convert", image_, readOnly + "/out.img", "--capacity", "64"},
                    {.user = unprivileged, .program = unprivileged != 0 ? staged : KALLOWEN_CLI_PATH}, 4,
                    "kallowen-cli: cannot create a file in " + readOnly + ": Permission denied\n"});
  } else {
    Skipped("convert into a folder that cannot be written",
            !nobody ? "root, and no user \"nobody\" to run as"
                    : "root, and the user \"nobody\" cannot reach " + staged + " (the temporary folder is private)");
  }

  for (const Target& row : rows) {
    SCOPED_TRACE(row.name);
    RunAndCheck(row.args, row.how, row.exitCode, 0, row.inErr);
    if (row.after) row.after();
  }
}

// Each signal whose default action ends a program, sent with the temporary
// file just created: the program ends by it, OUT stays, nothing is left.
TEST_F(CliBadOutputs, EachSignalThatEndsTheProgramWhileSavingLeavesOutAsItWas) {
  if (!CanWatch()) GTEST_SKIP() << "needs root (fanotify)";
  struct Interrupted {
    int signal;
    std::vector<std::string> args;
  };
  std::vector<Interrupted> rows = {
      {SIGINT, {"convert", image_, out_, "--capacity", "256"}},
      {SIGTERM, {"convert", image_, out_, "--capacity", "64"}},
      {SIGHUP, {"dump", dir_.File("f"), out_}},
  };
  for (const int signalNumber : {SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    rows.push_back({signalNumber, {"convert", image_, out_, "--capacity", "128"}});
  }
  for (const Interrupted& row : rows) {
    SCOPED_TRACE(std::string("SIG") + sigabbrev_np(row.signal) + " while " + row.args[0]);
    RunAndCheck(row.args, {.watch = dir_.path().string(), .signalAtTemporary = row.signal}, -1, row.signal, "");
  }
}

// Root replaces a file of another user: the new file is the other user's with
// the old mode, and a new file, not the old one written in place.
TEST_F(CliBadOutputs, RootReplacingAnotherUsersFileKeepsItsOwnerAndMode) {
  if (!CanWatch()) GTEST_SKIP() << "needs root (fanotify, chown)";
  using fs::perms;
  struct Owned {
    const char* name;
    perms mode;
    const char* capacity;
  };
  const Owned rows[] = {
      {"a 0600 file", perms::owner_read | perms::owner_write, "64"},
      {"a 0666 file", perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                          perms::others_read | perms::others_write, "32"},
  };
  for (const Owned& row : rows) {
    SCOPED_TRACE(row.name);
    const struct stat outBefore = RunAndCheck({"convert", image_, out_, "--capacity", row.capacity},
                                              {.watch = dir_.path().string()}, 0, 0, "", [&] {
                                                if (chown(out_.c_str(), 12345, 12345) != 0) ADD_FAILURE() << "chown";
                                                fs::permissions(out_, row.mode);
                                              });
    struct stat outAfter {};
    ASSERT_EQ(stat(out_.c_str(), &outAfter), 0);
    EXPECT_EQ(outAfter.st_uid, 12345u);
    EXPECT_EQ(outAfter.st_gid, 12345u);
    EXPECT_EQ(outAfter.st_mode & 07777, outBefore.st_mode & 07777);
    EXPECT_NE(outAfter.st_ino, outBefore.st_ino) << "replaced, not written in place";
  }
}

// A standard output that takes nothing: a full disk, or a pipe whose reader
// leaves after one byte.
TEST_F(CliBadOutputs, AStandardOutputThatCannotBeWrittenEndsWithOneLine) {
  struct Output {
    std::string name;
    std::vector<std::string> args;
    How how;
    std::string inErr;
  };
  const Output rows[] = {
      {"drives --json > /dev/full", {"drives", "--json"}, {.stdoutPath = "/dev/full"},
       "kallowen-cli: cannot write standard output: No space left on device\n"},
      {"probe > /dev/full", {"probe", dir_.File("f")}, {.stdoutPath = "/dev/full"}, "cannot write standard output"},
      {"--help > /dev/full", {"--help"}, {.stdoutPath = "/dev/full"}, "cannot write standard output"},
      {"convert to /dev/stdout, a pipe whose reader leaves", {"convert", image_, "/dev/stdout", "--capacity", "64"},
       {.stdoutPipeReadOnce = true}, "kallowen-cli: cannot write /dev/stdout: Broken pipe\n"},
  };
  for (const Output& row : rows) {
    SCOPED_TRACE(row.name);
    RunAndCheck(row.args, row.how, 4, 0, row.inErr);
  }
}

// A link as OUT in a sticky, world-writable folder, leading to a file of
// root's: root follows it only if it is root's or the folder owner's, as the
// kernel's fs.protected_symlinks would have it, whether that setting is on or off.
TEST_F(CliBadOutputs, ALinkInAStickyFolderIsFollowedOnlyIfItIsTheSaversOrTheFolderOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: links and folders of another user";
  const auto nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user \"nobody\" to own the link";
  struct Link {
    std::string name;
    uid_t linkOwner;
    uid_t folderOwner;
    bool followed;
  };
  const Link rows[] = {
      {"another user's link in root's folder", nobody->first, 0, false},
      {"root's own link in another user's folder", 0, nobody->first, true},
      {"the folder owner's link", nobody->first, nobody->first, true},
  };
  const auto secretBytes = PatternBytes(4096, 9);
  int i = 0;
  for (const Link& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string secret = dir_.File("secret" + std::to_string(i));
    const std::string sticky = dir_.File("sticky" + std::to_string(i++));
    WriteFileBytes(secret, secretBytes);
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    const std::string out = sticky + "/out.img";
    fs::create_symlink(secret, out);
    ASSERT_EQ(lchown(out.c_str(), row.linkOwner, row.linkOwner == 0 ? 0 : nobody->second), 0);
    ASSERT_EQ(chown(sticky.c_str(), row.folderOwner, row.folderOwner == 0 ? 0 : nobody->second), 0);

    const Ended ended = Start({"convert", image_, out, "--capacity", "64"}, {});
    EXPECT_EQ(ended.exitCode, row.followed ? 0 : 4) << ended.err;
    if (!row.followed) {
      EXPECT_EQ(ended.err, "kallowen-cli: cannot open for writing " + out + ": Permission denied\n");
      EXPECT_EQ(ReadFileBytes(secret), secretBytes) << "root's file was written through the other user's link";
    } else {
      EXPECT_NE(ReadFileBytes(secret), secretBytes) << "the link was not followed";
    }
    struct stat info {};
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(fs::is_symlink(out)) << "the link itself stays";
    EXPECT_EQ(TemporaryFilesIn(sticky), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFilesIn(dir_.path()), std::vector<std::string>{});
  }
}

// Root converts into a name in a sticky, world-writable folder while another
// user swaps that name, atomically, between a file of its own and a link to a
// file of root's: the program follows no such link, whether the kernel's
// fs.protected_symlinks is on or off, so root's file stays as it was. The
// setting is machine-wide and left as the machine has it: a test that turned
// it on and back off would turn it off under any other process relying on it.
TEST_F(CliBadOutputs, ANameSwappedForALinkNeverTurnsTheSaveAgainstAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: root's save against another user's process";
  const auto nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user \"nobody\" to run the other process as";

  fs::permissions(dir_.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  const std::string secret = dir_.File("secret");
  const auto secretBytes = PatternBytes(4096, 9);
  WriteFileBytes(secret, secretBytes);
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  const std::string sticky = dir_.File("sticky");
  fs::create_directory(sticky);
  fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
  const std::string out = sticky + "/out.img";

  // The other user: keeps a file of its own and a link to root's file in the
  // folder, making whichever is missing, and swaps the two names in a loop
  // until it is stopped.
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    close(ready[0]);
    if (!BecomeUser(nobody->first) || chdir(sticky.c_str()) != 0) _exit(1);
    (void)!write(ready[1], "r", 1);
    close(ready[1]);
    for (;;) {
      struct stat a {}, b {};
      const bool haveA = lstat("out.img", &a) == 0, haveB = lstat("link", &b) == 0;
      const bool linked = (haveA && S_ISLNK(a.st_mode)) || (haveB && S_ISLNK(b.st_mode));
      if (!haveA && !haveB) {
        close(open("out.img", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      } else if (!linked) {
        unlink("new-link");
        if (symlink(secret.c_str(), "new-link") == 0 && rename("new-link", haveB ? "out.img" : "link") != 0) {
          unlink("new-link");
        }
      } else if (haveA && haveB) {
        renameat2(AT_FDCWD, "out.img", AT_FDCWD, "link", RENAME_EXCHANGE);
      } else {
        close(open(haveA ? "link" : "out.img", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      }
    }
  }
  close(ready[1]);
  char byte = 0;
  const bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);

  // Each try starts afresh, as the other user would have it: a save that
  // replaced the name leaves a file the other user may not move.
  const auto bothThere = [&] {
    struct stat a {}, b {};
    for (int wait = 0; wait < 5000; ++wait) {
      if (lstat((sticky + "/out.img").c_str(), &a) == 0 && lstat((sticky + "/link").c_str(), &b) == 0 &&
          (S_ISLNK(a.st_mode) || S_ISLNK(b.st_mode))) {
        return true;
      }
      usleep(1000);
    }
    return false;
  };
  constexpr int kTries = 60;
  int replaced = 0, refused = 0, other = 0;
  std::string otherErr;
  for (int i = 0; started && i < kTries; ++i) {
    for (const char* name : {"/out.img", "/link", "/new-link"}) unlink((sticky + name).c_str());
    if (!bothThere()) {
      ADD_FAILURE() << "the other user's process does not make its names";
      break;
    }
    const Ended ended = Start({"convert", image_, out, "--capacity", "64"}, {});
    if (ended.exitCode == 0) {
      ++replaced;
    } else if (ended.exitCode == 4 && std::count(ended.err.begin(), ended.err.end(), '\n') == 1) {
      ++refused;  // the other user's link is not followed (EACCES), or the name moved meanwhile
    } else {
      ++other;
      otherErr = ended.err;
    }
    if (ReadFileBytes(secret) != secretBytes) break;
  }
  kill(swapper, SIGKILL);
  int status = 0;
  waitpid(swapper, &status, 0);
  ASSERT_TRUE(started) << "the other user's process did not start";

  std::printf("%d tries: %d replaced the name, %d refused\n", kTries, replaced, refused);
  EXPECT_EQ(other, 0) << otherErr;
  struct stat info {};
  ASSERT_EQ(stat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileBytes(secret), secretBytes) << "root's file was written through the other user's link";
  EXPECT_EQ(TemporaryFilesIn(sticky), std::vector<std::string>{});
}

}  // namespace
}  // namespace kallowen::testing
