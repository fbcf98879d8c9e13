// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/outcome.h"
#include "core/windows_names.h"

namespace kallowen {

// What a copy off the volume did, and where a failure lies.
struct CopyOutReport {
  std::string destination;  // the host path the entry was copied to, UTF-8
  std::uint32_t files = 0;
  std::uint32_t folders = 0;  // below the top
  std::uint64_t bytes = 0;
  bool failedOnHost = false;  // the failure is the host's (writing, making a folder), not the volume's
  // The folder the destination lies in, when it is missing (or a file): nothing written.
  std::string missingFolder;
  bool folderIsFile = false;
  // Names the host would not keep, as paths on the volume: nothing written.
  struct RefusedName {
    std::string path;
    WindowsNameFault fault = WindowsNameFault::None;
    std::string sameAs;  // SameAsAnother: the path on the volume it would land on
  };
  std::vector<RefusedName> refusedNames;
  // Files whose chain the check found damaged, as paths on the volume: the
  // copy was refused before anything was written, or with skipDamaged they
  // were left out and the rest copied.
  std::vector<std::string> damagedFiles;
};

struct CopyOutOptions {
  bool skipDamaged = false;  // copy what reads whole, leave out (and list) damaged files
};

// Copies the file or folder tree `path` of the volume to the host path
// `destination` (UTF-8), into it when that is an existing folder, times of
// change kept. Each file is written as every output is (WriteOutputFile): a
// temporary file beside it, flushed and renamed over it, so a copy that fails
// leaves a file that was there as it was. Folders are made as they come and
// get their times last. A name on the volume that FATX does not allow could
// lead outside the destination: BadName, never written.
// Nothing is written when the folder the destination goes in is missing
// (OpenFailed, report.missingFolder), nor on a host with Windows' rules for
// names when a name the copy takes from the volume breaks them (BadName,
// report.refusedNames lists every one), nor when a file the copy takes is one
// the check found damaged (VolumeDamaged, report.damagedFiles lists every one)
// unless options.skipDamaged leaves those out.
Outcome CopyOutOfVolume(FatxVolume& volume, const std::string& path, const std::string& destination,
                        CopyOutReport& report, const CopyOutOptions& options = {});

}  // namespace kallowen
