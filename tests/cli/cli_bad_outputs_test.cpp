// Image-file outputs that must be refused or must fail cleanly: onto a drive,
// onto the input itself, interrupted by a signal, cut by a size limit, with a
// long name, over a file whose owner and mode must stay, and a standard output
// that cannot be written. Through the built program, on real loop devices,
// with real signals.
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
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
};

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
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    const int out = open(how.stdoutPath.c_str(), O_WRONLY);
    dup2(out, 1);
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
    const rlimit limit{how.fileSizeLimit, how.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(KALLOWEN_CLI_PATH)};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);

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
    if (!served) usleep(2000);
  }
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

  enum Needs { kNothing, kLoop, kBusy, kGate, kRoot };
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

  const struct {
    std::string name;
    Needs needs;
    std::vector<std::string> args;
    How how;
    int exitCode;  // -1: ended by `signal`
    int signal;
    std::string inErr;
    std::function<void()> before;  // beyond OUT holding old_
    std::function<void()> after;   // beyond the common checks
  } cases[] = {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool runs = c.needs == kNothing || (c.needs == kLoop && loop) || (c.needs == kBusy && busy.loop()) ||
                      (c.needs == kGate && gateWorks) || (c.needs == kRoot && root);
    if (!runs) {
      std::printf("skipped \"%s\": %s\n", c.name.c_str(),
                  c.needs == kLoop || c.needs == kBusy ? ("no loop device: " + whyNoLoop).c_str()
                                                       : "needs root (fanotify, chown)");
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

}  // namespace
}  // namespace kallowen::testing
