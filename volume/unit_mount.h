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
// Fails with OpenFailed (path: the mount point) where the folder cannot be mounted,
// DeviceBusy (path: the source) where the unit is mounted already, and
// CannotCreateInFolder (path: the folder) where the temporary folder open files
// gather their bytes in is missing, full or not writable.
Outcome ServeUnitMount(FatxVolume& volume, const UnitMountOptions& options);

// A background mount has no terminal once it serves: what the command prints
// after serving (the closing check) is gathered from here on and given to the
// system log by SendGatheredToSystemLog (Linux: syslog, as "kallowen-cli").
void GatherOutputForSystemLog();
void SendGatheredToSystemLog();

// Unmounts a unit's folder, then waits a little for the process that served
// it to let go of the unit, so the next command finds it free. A folder that
// holds no unit is refused (OpenFailed, EINVAL); one still in use by a program
// is DeviceBusy (path: the folder).
Outcome UnmountUnit(const std::string& mountPoint);

}  // namespace kallowen
