// SPDX-License-Identifier: GPL-3.0-or-later
// Image-file outputs that must be refused or must fail cleanly: onto a drive,
// onto the input itself, interrupted by each signal that ends a program, cut
// by a size limit, with a long name, over a file whose owner and mode must
// stay, through dangling and looping links, into a folder that cannot be
// written, into pipes and FIFOs whose reader leaves, from a FIFO nobody
// writes, a standard output that cannot be written, and a name another user
// swaps for a link while root saves. Through the built program, on real loop
// devices, with real signals and a real second user.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "tests/cli/cli_fixture.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kImageBytes = 300000;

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

// The account a second, unprivileged user's process runs as.
std::optional<std::pair<uid_t, gid_t>> Nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return std::pair{entry->pw_uid, entry->pw_gid};
}

// In a forked child: drops root for `uid`, for good.
bool BecomeUser(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  const gid_t gid = entry != nullptr ? entry->pw_gid : uid;
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// Whether `uid` may run `program`: every folder above it must let that user
// through, which a build in a private home does not.
bool UserCanRun(uid_t uid, const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) _exit(BecomeUser(uid) && access(program.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

struct Ended {
  int exitCode = -1;   // -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string err;
  std::optional<struct stat> temporary;  // the temporary file as it was created
};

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

std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsTemporaryName(entry.path().filename().string())) found.push_back(entry.path().string());
  }
  return found;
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

  TempDir dir_;
  std::string image_ = dir_.File("in.img");
  std::string out_ = dir_.File("out.img");
  std::vector<std::uint8_t> old_ = PatternBytes(5000, 7);  // what OUT held before
};

TEST_F(CliBadOutputs, AreRefusedOrFailWithoutLeavingAnythingBehind) {
  const bool root = geteuid() == 0;
  const bool gateWorks = root && OpenGate(dir_.path().string()).ok();

  std::string whyNoLoop;
  MakeDeviceFile(dir_.File("stick"), 4 << 20, FatxImage(1 << 20));
  const auto loop = LoopDevice::Attach(dir_.File("stick"), whyNoLoop);
  const BusyDevice busy(dir_, whyNoLoop);
  fs::create_symlink(image_, dir_.File("link-to-in.img"));
  const std::string longName = dir_.File(std::string(250, 'n'));
  const std::string dangling = dir_.File("dangling.img");
  fs::create_symlink(dir_.File("nowhere.img"), dangling);
  const std::string looping = dir_.File("looping.img");
  fs::create_symlink(looping, looping);
  const std::string noWriter = dir_.File("no-writer.fifo");
  const std::string readOnce = dir_.File("read-once.fifo");
  ASSERT_EQ(mkfifo(noWriter.c_str(), 0644), 0);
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
  const std::string whyNoOtherUser = !nobody ? "root, and no user \"nobody\" to run as"
                                             : "root, and the user \"nobody\" cannot reach " + staged +
                                                   " (the temporary folder is private)";

  enum Needs { kNothing, kLoop, kBusy, kGate, kRoot, kUnprivileged };
  const auto chownedTo12345 = [&](fs::perms perms) {
    return [this, perms] {
      WriteFileBytes(out_, old_);
      if (chown(out_.c_str(), 12345, 12345) != 0) ADD_FAILURE() << "chown";
      fs::permissions(out_, perms);
    };
  };
  const auto leftAsItWas = [&](const std::string& path, std::size_t bytes) {
    if (path.empty()) return std::function<void()>{};  // a row that will not run
    return std::function<void()>{[path, bytes, before = ReadRange(path, 0, bytes)] {
      EXPECT_EQ(ReadRange(path, 0, bytes), before) << path;
    }};
  };
  const std::string loopPath = loop ? loop->path() : "";
  const std::string busyPath = busy.loop() ? busy.loop()->path() : "";

  struct Case {
    std::string name;
    Needs needs;
    std::vector<std::string> args;
    How how;
    int exitCode;  // -1: ended by `signal`
    int signal;
    std::string inErr;
    std::function<void()> before;  // beyond OUT holding old_
    std::function<void()> after;   // beyond the common checks
  };
  std::vector<Case> cases = {
      {"convert onto a loop device", kLoop, {"convert", image_, loopPath, "--capacity", "64"}, {}, 5, 0,
       loopPath + ": is a drive, not an image file; nothing written (use `kallowen-cli write`", {},
       leftAsItWas(loopPath, 2 << 20)},
      {"dump onto a loop device", kLoop, {"dump", dir_.File("f"), loopPath}, {}, 5, 0, "is a drive", {},
       leftAsItWas(loopPath, 2 << 20)},
      {"dump onto a busy device (" + busy.how() + ")", kBusy, {"dump", dir_.File("f"), busyPath}, {}, 5, 0,
       "use `kallowen-cli write`", {}, leftAsItWas(busyPath, 4 << 20)},
      {"convert X X", kNothing, {"convert", image_, image_, "--capacity", "256"}, {}, 5, 0,
       image_ + ": is the input file itself; nothing written", {}, leftAsItWas(image_, kImageBytes)},
      {"convert X onto a link to X", kNothing, {"convert", image_, dir_.File("link-to-in.img"), "--capacity", "64"}, {},
       5, 0, "is the input file itself", {}, leftAsItWas(image_, kImageBytes)},
      {"dump ./f ./f", kNothing, {"dump", "./f", "./f"}, {.cwd = dir_.path().string()}, 5, 0,
       "./f: is the input file itself", {}, leftAsItWas(dir_.File("f"), kImageBytes)},
      {"SIGINT while saving", kGate, {"convert", image_, out_, "--capacity", "256"},
       {.watch = dir_.path().string(), .signalAtTemporary = SIGINT}, -1, SIGINT, "", {}, {}},
      {"SIGTERM while saving", kGate, {"convert", image_, out_, "--capacity", "64"},
       {.watch = dir_.path().string(), .signalAtTemporary = SIGTERM}, -1, SIGTERM, "", {}, {}},
      {"SIGHUP while dumping", kGate, {"dump", dir_.File("f"), out_},
       {.watch = dir_.path().string(), .signalAtTemporary = SIGHUP}, -1, SIGHUP, "", {}, {}},
      {"a file-size limit", kNothing, {"convert", image_, out_, "--capacity", "256"}, {.fileSizeLimit = 100000}, 4, 0,
       "cannot write " + out_ + ": File too large\n", {}, {}},
      {"root replaces a 0600 file of another user", kGate, {"convert", image_, out_, "--capacity", "64"},
       {.watch = dir_.path().string()}, 0, 0, "", chownedTo12345(fs::perms::owner_read | fs::perms::owner_write), {}},
      {"root replaces a 0666 file of another user", kGate, {"convert", image_, out_, "--capacity", "32"},
       {.watch = dir_.path().string()}, 0, 0, "", chownedTo12345(fs::perms::owner_read | fs::perms::owner_write |
                                                                 fs::perms::group_read | fs::perms::group_write |
                                                                 fs::perms::others_read | fs::perms::others_write), {}},
      {"a name of 250 bytes", kNothing, {"convert", image_, longName, "--capacity", "128"}, {}, 0, 0, "", {},
       [&] { EXPECT_EQ(ReadFileBytes(longName), ExpandedLayoutOf(FatxImage(kImageBytes), 12288)); }},
      {"drives --json > /dev/full", kNothing, {"drives", "--json"}, {.stdoutPath = "/dev/full"}, 4, 0,
       "kallowen-cli: cannot write standard output: No space left on device\n", {}, {}},
      {"probe > /dev/full", kNothing, {"probe", dir_.File("f")}, {.stdoutPath = "/dev/full"}, 4, 0,
       "cannot write standard output", {}, {}},
      {"--help > /dev/full", kNothing, {"--help"}, {.stdoutPath = "/dev/full"}, 4, 0, "cannot write standard output",
       {}, {}},
      {"convert into a dangling link", kNothing, {"convert", image_, dangling, "--capacity", "64"}, {}, 4, 0,
       "cannot open for writing " + dangling + ": No such file or directory\n", {},
       [&] {
         EXPECT_TRUE(fs::is_symlink(dangling));
         EXPECT_FALSE(fs::exists(dir_.File("nowhere.img"))) << "created through the link";
       }},
      {"dump into a looping link", kNothing, {"dump", dir_.File("f"), looping}, {}, 4, 0,
       "cannot open for writing " + looping + ": Too many levels of symbolic links\n", {},
       [&] { EXPECT_TRUE(fs::is_symlink(looping)); }},
      {"convert into a folder that cannot be written", kUnprivileged,
       {"convert", image_, readOnly + "/out.img", "--capacity", "64"},
       {.user = unprivileged, .program = unprivileged != 0 ? staged : KALLOWEN_CLI_PATH}, 4, 0,
       "kallowen-cli: cannot create a file in " + readOnly + ": Permission denied\n", {}, {}},
      {"convert to /dev/stdout, a pipe whose reader leaves", kNothing,
       {"convert", image_, "/dev/stdout", "--capacity", "64"}, {.stdoutPipeReadOnce = true}, 4, 0,
       "kallowen-cli: cannot write /dev/stdout: Broken pipe\n", {}, {}},
      {"dump into a FIFO whose reader leaves", kNothing, {"dump", dir_.File("f"), readOnce},
       {.fifoReadOnce = readOnce}, 4, 0, "kallowen-cli: cannot write " + readOnce + ": Broken pipe\n", {}, {}},
      {"convert from a FIFO nobody writes", kNothing, {"convert", noWriter, out_, "--capacity", "64"}, {}, 3, 0,
       "kallowen-cli: " + noWriter + ": not a file or a drive\n", {}, {}},
      {"check of a FIFO nobody writes", kNothing, {"check", noWriter}, {}, 3, 0, noWriter + ": not a file or a drive",
       {}, {}},
  };
  // Every other signal whose default action ends a program, caught with the
  // temporary file just created.
  for (const int signalNumber : {SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    cases.push_back({std::string("SIG") + sigabbrev_np(signalNumber) + " while saving", kGate,
                     {"convert", image_, out_, "--capacity", "128"},
                     {.watch = dir_.path().string(), .signalAtTemporary = signalNumber}, -1, signalNumber, "", {},
                     {}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool runs = c.needs == kNothing || (c.needs == kLoop && loop) || (c.needs == kBusy && busy.loop()) ||
                      (c.needs == kGate && gateWorks) || (c.needs == kRoot && root) ||
                      (c.needs == kUnprivileged && (!root || unprivileged != 0));
    if (!runs) {
      const std::string why = c.needs == kLoop || c.needs == kBusy ? "no loop device: " + whyNoLoop
                              : c.needs == kUnprivileged            ? whyNoOtherUser
                                                                    : "needs root (fanotify, chown)";
      std::printf("skipped \"%s\": %s\n", c.name.c_str(), why.c_str());
      continue;
    }
    fs::remove(longName);
    WriteFileBytes(out_, old_);
    if (c.before) c.before();
    struct stat outBefore {};
    stat(out_.c_str(), &outBefore);

    const Ended ended = Start(c.args, c.how);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.err;
    EXPECT_EQ(ended.signal, c.signal) << ended.err;
    EXPECT_TRUE(Contains(ended.err, c.inErr)) << ended.err;
    EXPECT_LE(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << "one line at most: " << ended.err;
    EXPECT_EQ(TemporaryFilesIn(dir_.path()), std::vector<std::string>{});
    if (c.how.signalAtTemporary != 0 || c.exitCode != 0) {
      EXPECT_EQ(ReadFileBytes(out_), old_) << "OUT must stay as it was";
    }
    if (!c.how.watch.empty()) {
      // Caught at its creation: the temporary file was never more open than
      // the old file (the umask may narrow it until the mode is set).
      ASSERT_TRUE(ended.temporary.has_value()) << "no temporary file was created";
      EXPECT_EQ(ended.temporary->st_mode & 07777 & ~outBefore.st_mode, 0u)
          << std::oct << (ended.temporary->st_mode & 07777) << " for a file of " << (outBefore.st_mode & 07777);
    }
    if (c.before) {
      struct stat outAfter {};
      ASSERT_EQ(stat(out_.c_str(), &outAfter), 0);
      EXPECT_EQ(outAfter.st_uid, 12345u);
      EXPECT_EQ(outAfter.st_gid, 12345u);
      EXPECT_EQ(outAfter.st_mode & 07777, outBefore.st_mode & 07777);
      EXPECT_NE(outAfter.st_ino, outBefore.st_ino) << "replaced, not written in place";
    }
    if (c.after) c.after();
  }
}

// Sets fs.protected_symlinks (Debian's default) for a test and puts the old
// value back.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    std::ifstream in(kKnob);
    if (!(in >> old_)) {
      whyNot_ = std::string(kKnob) + " cannot be read";
      return;
    }
    if (old_ == 1) return;
    std::ofstream out(kKnob);
    if (!(out << 1 << std::flush)) {
      whyNot_ = std::string("fs.protected_symlinks is ") + std::to_string(old_) + " and cannot be set here";
      return;
    }
    restore_ = true;
  }
  ~ProtectedSymlinks() {
    if (restore_) std::ofstream(kKnob) << old_ << std::flush;
  }
  const std::string& whyNot() const { return whyNot_; }

 private:
  static constexpr const char* kKnob = "/proc/sys/fs/protected_symlinks";
  int old_ = -1;
  bool restore_ = false;
  std::string whyNot_;
};

// Root converts into a name in a sticky, world-writable folder while another
// user swaps that name, atomically, between a file of its own and a link to a
// file of root's: the kernel keeps root from following such a link, and the
// program must not follow it by itself either. Root's file stays as it was.
TEST_F(CliBadOutputs, ANameSwappedForALinkNeverTurnsTheSaveAgainstAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: root's save against another user's process";
  const auto nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user \"nobody\" to run the other process as";
  const ProtectedSymlinks protection;
  if (!protection.whyNot().empty()) GTEST_SKIP() << protection.whyNot();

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
      ++refused;  // the kernel would not follow the other user's link (EACCES), or the name moved meanwhile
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
