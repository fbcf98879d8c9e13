// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "core/outcome.h"

namespace kallowen {

// QEMU's own byte-range locks on an image file (block/file-posix.c): byte
// 100 + i for each permission i its user holds (0 read, 1 write, 2 write
// unchanged, 3 resize), 200 + i for each it refuses to share. Taken here as
// QEMU takes them, so that the emulator and QEMU's tools refuse the image
// while this program has it open, and this program refuses one they have.
//
// POSIX: shared open-file-description locks on a descriptor of its own,
// held until Release (or destruction). Windows: QEMU's Windows file driver
// takes no such locks, so Take succeeds without locking; a change's open of
// the file, sharing only reading, is what keeps the two apart there.
class QemuImageLocks {
 public:
  QemuImageLocks() = default;
  ~QemuImageLocks() { Release(); }
  QemuImageLocks(const QemuImageLocks&) = delete;
  QemuImageLocks& operator=(const QemuImageLocks&) = delete;

  // Refuses with Status::ImageInUse, taking nothing, when another process
  // holds a lock that conflicts: for reading, anyone writing (101) or
  // refusing readers (200); for writing, any of QEMU's locks (100–299).
  // Then holds 100 (reading), or 100, 101 and 201 (writing).
  Outcome Take(const std::string& path, bool writing);
  void Release();

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace kallowen
