#pragma once

#include <memory>
#include <string>

namespace kallowen::testing {

// A loop device attached to a file for the life of the object (losetup), so
// tests reach a real block device. Needs root and /dev/loop-control.
class LoopDevice {
 public:
  // Attaches `file`; nullptr with `whyNot` filled where that cannot be done.
  static std::unique_ptr<LoopDevice> Attach(const std::string& file, std::string& whyNot);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& path() const { return path_; }  // "/dev/loop3"

  // Detaches and attaches the same device node to `file`: a new medium in the
  // same slot. Waits a while for the slot to be free again after the detach.
  bool Reattach(const std::string& file);

 private:
  explicit LoopDevice(std::string path) : path_(std::move(path)) {}
  std::string path_;
  bool attached_ = true;
};

}  // namespace kallowen::testing

// Skips the current test with the reason when no loop device can be had.
#define KALLOWEN_ATTACH_LOOP_OR_SKIP(var, file)                               \
  std::string var##_why;                                                      \
  auto var = ::kallowen::testing::LoopDevice::Attach((file), var##_why);      \
  if (!var) GTEST_SKIP() << "no loop device: " << var##_why
