#pragma once

namespace kallowen {

class VolumeOpener;
class SystemDiskCheck;

// How one operation reaches its volumes: which opener gets the handles, and
// whether that opener may ask the user for a password on the way (the system's
// disk service does; the system's own opener never asks). Handed to every
// operation that opens a volume, so two operations can differ: the window's
// probe on a drive the user did not choose asks nobody, a write the user asked
// for may. The opener must outlive the operations it is handed to.
struct AccessContext {
  VolumeOpener& opener;
  bool mayAsk = false;
  // Which disks a change is refused on (volume/system_disk.h); nullptr: the
  // running system's. Tests hand in their own.
  SystemDiskCheck* systemDisk = nullptr;
};

// The system's own open calls, nobody asked: for callers with nothing to choose
// (tests, the drive list). Defined with the system's opener (volume_opener.cpp).
AccessContext SystemAccess();

}  // namespace kallowen
