// SPDX-License-Identifier: GPL-3.0-or-later
// The drives Windows gives no letter that the drive list still offers: a
// console disk on a SATA port or a USB adapter holds no volume Windows knows,
// so it is only \\.\PhysicalDriveN. What the system calls answered is
// gathered by the platform (volume/windows/drive_list_windows.cpp); which of
// them are listed, and how, is decided here, apart from those calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "volume/drive_list.h"

namespace kallowen {

// What the system answered for one physical drive.
struct PhysicalDriveFacts {
  std::uint32_t number = 0;      // N of \\.\PhysicalDriveN
  std::uint64_t sizeBytes = 0;   // 0 when the drive did not tell (no medium)
  std::string model;             // vendor and product as the device reports them, possibly padded with blanks
  bool removable = false;        // removable medium, or on a USB bus
  bool holdsALetter = false;     // a volume with a drive letter lies on it: the list has it by that letter
  bool consoleDisk = false;      // ReadConsoleDisk found a console disk on it
  bool locked = false;           // or a locked one (its reads fail as a locked disk's do)
};

// The physical drive's path: "\\.\PhysicalDrive3".
std::string PhysicalDrivePath(std::uint32_t number);
// The number of the drive such a path names, in any letter case; none for another path.
std::optional<std::uint32_t> PhysicalDriveNumber(const std::string& path);

// The entries for the drives worth listing, in number order: those with a
// medium, no letter, and a console disk on them (locked or not). An entry has
// no letter (0); its name is "PhysicalDrive3", its volume path the drive's,
// and it reads "\\.\PhysicalDrive3  7.5 GiB  WDC WD80EB-28CGH1": the path a
// command takes, the size, then the model where one is known.
std::vector<Drive> PhysicalConsoleDisks(std::vector<PhysicalDriveFacts> facts);

}  // namespace kallowen
