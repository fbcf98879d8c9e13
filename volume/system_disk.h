#pragma once

#include <string>

#include "volume/access_context.h"

namespace kallowen {

// Whether a volume lies on a disk the running system needs: the one it runs
// from. Kallowen changes no such disk: RawVolume refuses to open one for a
// change (Status::SystemDisk) before any open for writing is tried; reading
// it (probe, geometry, listing) stays allowed.
//   Linux    the whole disk under the mounted root, /usr, /boot (/boot/efi,
//            /efi) or an active swap, through what sits between (partitions,
//            LVM, dm-crypt, md, a loop device's backing file); the device
//            asked about is marked when it, its disk or a device it lies on
//            is one of those.
//   Windows  the physical drive that holds the Windows folder's volume.
class SystemDiskCheck {
 public:
  virtual ~SystemDiskCheck() = default;

  // `volumePath`: a drive's volume path ("/dev/sda2", "\\.\c:"). A regular
  // file is on no system disk: its own file system keeps it apart from the
  // rest. What cannot be read counts as no.
  virtual bool IsSystemDisk(const std::string& volumePath) = 0;
};

// The running system's, read afresh on each question. Defined once per platform.
SystemDiskCheck& RunningSystemDisk();

// Whether `context` refuses a change of `volumePath`: its own check, else the
// running system's. What RawVolume asks before an open for a change; a
// front-end asks it first where it would otherwise ask the user in vain.
bool IsSystemDiskFor(const AccessContext& context, const std::string& volumePath);

}  // namespace kallowen
