#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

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
// sorted by kernel name and lettered a, b, c ... (26 at most). An entry reads
// "f: sdb  61.9 MiB  Cruzer Blade": letter, colon, blank, name, then two blanks
// and the size, then two blanks and the model or the file-system label where
// one is known. The initial selection is the entry whose device number is the
// working directory's, else the first; -1 when the list is empty.
DriveList ListDrivesFrom(const std::filesystem::path& sysfsRoot, const std::filesystem::path& devDir,
                         std::optional<std::uint64_t> workingDirDevice);

// Undoes the escaping of /dev/disk/by-label names: "\x20" and the like become
// the byte they stand for; everything else stays as it is.
std::string UnescapeUdevName(const std::string& name);

}  // namespace kallowen
