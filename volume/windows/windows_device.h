#pragma once

// What the Windows definitions of the volume layer share: questions put to an
// open volume or file, and taking a volume for a raw write.

#include <windows.h>
#include <winioctl.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "core/outcome.h"
#include "volume/raw_volume.h"

namespace kallowen::windows {

// Paths in the device namespace ("\\.\f:"), as opposed to files.
bool IsDevicePath(const std::string& path);

// Which medium a raw volume holds: the disk and partition it sits on and the
// disk's vendor, product and serial number, with the disk's media change
// count, which moves when a card reader gets another card. Zero where the
// device answers none of this.
MediumId MediumOfVolume(HANDLE volume);

// The numbers of the physical drives (N of \\.\PhysicalDriveN) the volume at
// `volumePath` ("\\.\f:") lies on: each of its extents' disks (a spanned
// volume has several), else its one device number. Asked with no access
// right, which the queries need none of, so an unprivileged user gets an
// answer too. None when the device does not tell.
std::set<DWORD> DisksOfVolume(const std::string& volumePath);

// The physical drives under the volume that holds the Windows folder (the
// boot volume): the system disk. None when Windows does not tell.
std::set<DWORD> WindowsFolderDisks();

// The storage descriptor of a disk, or of the disk under a volume
// (IOCTL_STORAGE_QUERY_PROPERTY), read into `buffer`: its vendor, product and
// serial fields lie at their offsets below `returned`. Null when the device
// gives none.
using StorageDescriptorBuffer = std::array<std::uint8_t, 1024>;
const STORAGE_DEVICE_DESCRIPTOR* QueryStorageDescriptor(HANDLE device, StorageDescriptorBuffer& buffer,
                                                        DWORD& returned);

// A file standing in for a volume: its file system's serial number and its file index.
MediumId MediumOfFile(HANDLE file);

// The length of a volume in bytes; 0 when the device does not tell.
std::uint64_t VolumeLength(HANDLE volume);

// The sector size a volume's reads and writes must be aligned to; 512 when
// the device does not tell.
std::uint32_t SectorBytes(HANDLE volume);

// Locks the volume against everyone else for the life of the handle and
// dismounts a file system mounted on it. Devices that know no locking are
// written unlocked; a lock or dismount refused because someone holds the
// volume is DeviceBusy.
Outcome TakeVolumeForUpdate(HANDLE volume, const std::string& path);

// Keeps Windows from asking the user to insert a disk while a drive without
// a medium is looked at, for the life of the object.
class QuietDriveErrors {
 public:
  QuietDriveErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &saved_); }
  ~QuietDriveErrors() { SetThreadErrorMode(saved_, nullptr); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  DWORD saved_ = 0;
};

}  // namespace kallowen::windows
