// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/console_disk_probe.h"

#include "volume/volume_medium.h"

namespace kallowen {

ConsoleDisk ProbeConsoleDisk(const std::string& volumePath, const AccessContext& context) {
  VolumeMedium medium;
  if (Outcome opened = medium.Open(volumePath, VolumeMedium::Access::Read, context); !opened.ok()) {
    ConsoleDisk failed;
    failed.outcome = std::move(opened);
    return failed;
  }
  ConsoleDisk disk = ReadConsoleDisk(medium);
  (void)medium.Close();  // only read: nothing a close could lose
  return disk;
}

}  // namespace kallowen
