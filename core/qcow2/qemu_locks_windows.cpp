// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/qcow2/qemu_locks.h"

namespace kallowen {

// QEMU on Windows takes no byte-range locks on its images, so there are none
// to meet or to take: the exclusive open of the image file is the guard.
Outcome QemuImageLocks::Take(const std::string& path, bool writing) {
  (void)path;
  (void)writing;
  handle_ = -1;
  return Outcome::Success();
}

void QemuImageLocks::Release() { handle_ = -1; }

}  // namespace kallowen
