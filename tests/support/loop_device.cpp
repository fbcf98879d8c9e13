#include "tests/support/loop_device.h"

#include <unistd.h>

#include <array>
#include <cstdio>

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
  std::string output;
  if (!Run("losetup --find --show " + Quote(file), output) || output.rfind("/dev/loop", 0) != 0) {
    whyNot = "losetup failed: " + output;
    return nullptr;
  }
  return std::unique_ptr<LoopDevice>(new LoopDevice(output));
}

LoopDevice::~LoopDevice() {
  std::string ignored;
  Run("losetup -d " + Quote(path_), ignored);
}

bool LoopDevice::Reattach(const std::string& file) {
  std::string output;
  if (!Run("losetup -d " + Quote(path_), output)) return false;
  return Run("losetup " + Quote(path_) + " " + Quote(file), output);
}

}  // namespace kallowen::testing
