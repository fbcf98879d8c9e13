#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "volume/drive_list.h"

namespace kallowen {

// The drive list as Linux shows it, read from a sysfs tree and a /dev folder
// given by the caller, so tests can feed it a small fake tree.
//
//   sysfsRoot         the folder that holds class/block ("/sys")
//   devDir            the folder of the device nodes ("/dev"): volume paths are
//                     <devDir>/<name>, labels come from <devDir>/disk/by-label
//   workingDirDevice  st_dev of the current working directory, if known
//
// Lists the block devices in class/block, whole disks and partitions, that have
// a medium (size > 0) and are writable (ro is 0), leaving out ram* and zram*;
// sorted by kernel name in natural order (loop2 before loop17, sda2 before
// sda10) and lettered a, b, c ... (26 at most). An entry reads
// "f: sdb  61.9 MiB  Cruzer Blade": letter, colon, blank, name, then two blanks
// and the size, then two blanks and the model or the file-system label where
// one is known. The model and the label are shown escaped (EscapeForDisplay).
// A drive is removable where its disk's `removable` is 1 or the disk hangs
// from a USB bus (a partition: as its disk).
// The initial selection is the entry whose device number is the
// working directory's, else the first; -1 when the list is empty.
DriveList ListDrivesFrom(const std::filesystem::path& sysfsRoot, const std::filesystem::path& devDir,
                         std::optional<std::uint64_t> workingDirDevice);

// Kernel names in natural order: runs of digits compare as numbers.
bool NaturalLess(std::string_view a, std::string_view b);

// Undoes the escaping of /dev/disk/by-label names: "\x20" and the like become
// the byte they stand for; everything else stays as it is.
std::string UnescapeUdevName(const std::string& name);

}  // namespace kallowen
