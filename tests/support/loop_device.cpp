#include "tests/support/loop_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kallowen::testing {
namespace {

bool Run(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return pclose(pipe) == 0;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Test programs run in parallel (ctest -j). A lock on /dev/loop-control keeps
// one from taking the slot another has just detached in order to re-attach it.
class LoopLock {
 public:
  LoopLock() : fd_(open("/dev/loop-control", O_RDWR | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~LoopLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  int fd_;
};

// A device just detached can stay busy for a moment while its last user lets
// go; attaching to it then fails with "Device or resource busy". Try again.
bool RunRetryingWhileBusy(const std::string& command, std::string& output) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (Run(command, output)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

std::unique_ptr<LoopDevice> LoopDevice::Attach(const std::string& file, std::string& whyNot) {
  if (geteuid() != 0) {
    whyNot = "tests with loop devices need root";
    return nullptr;
  }
  if (access("/dev/loop-control", R_OK | W_OK) != 0) {
    whyNot = "/dev/loop-control is not available";
    return nullptr;
  }
  LoopLock lock;
  std::string output;
  const bool attached = Run("losetup --find --show " + Quote(file), output);
  // The device's path is the last line; warnings (a file shorter than a
  // sector) may come before it.
  const std::size_t lastLine = output.find_last_of('\n');
  const std::string path = lastLine == std::string::npos ? output : output.substr(lastLine + 1);
  if (!attached || path.rfind("/dev/loop", 0) != 0) {
    whyNot = "losetup failed: " + output;
    return nullptr;
  }
  return std::unique_ptr<LoopDevice>(new LoopDevice(path));
}

LoopDevice::~LoopDevice() {
  if (!attached_) return;  // the slot may be someone else's by now
  LoopLock lock;
  std::string ignored;
  Run("losetup -d " + Quote(path_), ignored);
}

bool LoopDevice::Reattach(const std::string& file) {
  LoopLock lock;
  std::string output;
  if (!Run("losetup -d " + Quote(path_), output)) return false;
  attached_ = RunRetryingWhileBusy("losetup " + Quote(path_) + " " + Quote(file), output);
  return attached_;
}

}  // namespace kallowen::testing
