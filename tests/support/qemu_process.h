// SPDX-License-Identifier: GPL-3.0-or-later
// QEMU's own programs beside a test: one started in the background and
// stopped by its pid, and whether QEMU's locks on an image are held.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kallowen::testing {

// A program run in the background for as long as this object lives.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& argv);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool Running() const;

 private:
  pid_t pid_ = -1;
};

// Whether another process holds one of QEMU's locks on the image (bytes 100–299).
bool QemuLockHeld(const std::string& image);

// Waits up to 5 s for QemuLockHeld; false if it never came.
bool WaitForQemuLock(const std::string& image);

}  // namespace kallowen::testing
