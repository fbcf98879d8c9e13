// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "core/fatx/volume.h"
#include "core/outcome.h"

namespace kallowen {

// What a copy off the volume did, and where a failure lies.
struct CopyOutReport {
  std::string destination;  // the host path the entry was copied to, UTF-8
  std::uint32_t files = 0;
  std::uint32_t folders = 0;  // below the top
  std::uint64_t bytes = 0;
  bool failedOnHost = false;  // the failure is the host's (writing, making a folder), not the volume's
};

// Copies the file or folder tree `path` of the volume to the host path
// `destination` (UTF-8), into it when that is an existing folder, times of
// change kept. Each file is written as every output is (WriteOutputFile): a
// temporary file beside it, flushed and renamed over it, so a copy that fails
// leaves a file that was there as it was. Folders are made as they come and
// get their times last. A name on the volume that FATX does not allow could
// lead outside the destination: BadName, never written.
Outcome CopyOutOfVolume(FatxVolume& volume, const std::string& path, const std::string& destination,
                        CopyOutReport& report);

}  // namespace kallowen
