// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/fatx/volume.h"
#include "core/outcome.h"

namespace kallowen {

// A memory unit's volume served as a folder of the system's own file tree
// (FUSE on Linux). Windows has no such layer in its base system.
bool UnitMountAvailable();

struct UnitMountOptions {
  std::string mountPoint;  // an existing folder
  std::string source;      // the unit's device or image, shown as the mount's source
  bool readOnly = false;
  bool foreground = false;  // otherwise the process goes on in the background once the folder is mounted
};

// Serves `volume` at the mount point until the folder is unmounted or the
// process gets SIGINT, SIGTERM or SIGHUP (then it unmounts the folder itself).
// Every call goes through the volume and its crash-safe order (volume/linux/unit_files.h).
// Fails with OpenFailed (path: the mount point) where the folder cannot be mounted.
Outcome ServeUnitMount(FatxVolume& volume, const UnitMountOptions& options);

// Unmounts a unit's folder, then waits a little for the process that served
// it to let go of the unit, so the next command finds it free. A folder that
// holds no unit is refused (OpenFailed, EINVAL).
Outcome UnmountUnit(const std::string& mountPoint);

}  // namespace kallowen
