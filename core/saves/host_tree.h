// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fatx_time.h"
#include "core/outcome.h"

namespace kallowen {

// A file or folder of a host tree that is to be copied onto a volume.
struct HostNode {
  std::string path;      // on the host, UTF-8
  std::string relative;  // '/'-separated below the tree's top; "" for the top itself
  bool isFolder = false;
  std::uint64_t sizeBytes = 0;
  FatxStamp modified;  // local time, as the console keeps its clock
};

// Lists `top` and, for a folder, everything below it, parents before their
// contents and each folder's entries sorted by name. `top` itself may be a
// symbolic link (followed, as cp follows one it is given); a link below it
// is never followed: refused as SymbolicLink. A FIFO, socket or device is
// SpecialFile, and a file that says it is empty yet reads content (one the
// system makes up, as in /proc) LengthUnknown: it cannot be measured before
// it is copied. Nothing is opened but folders and empty files. A tree deeper
// than a FATX path can reach is PathTooLong at the first node past it.
Outcome ListHostTree(const std::string& top, std::vector<HostNode>& nodes);

}  // namespace kallowen
