// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no FUSE layer in its base system: a unit is not mounted there.
#include "volume/unit_mount.h"

namespace kallowen {

bool UnitMountAvailable() { return false; }

Outcome ServeUnitMount(FatxVolume&, const UnitMountOptions& options) {
  return Outcome::Failure(Status::OpenFailed, options.mountPoint);
}

void GatherOutputForSystemLog() {}
void SendGatheredToSystemLog() {}

Outcome UnmountUnit(const std::string& mountPoint) { return Outcome::Failure(Status::OpenFailed, mountPoint); }

}  // namespace kallowen
