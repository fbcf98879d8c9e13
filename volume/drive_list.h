#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kallowen {

// One entry of the drive list, as it was when the list was filled.
struct Drive {
  // 'a' .. 'z', lower case; 0 for a drive the system gives no letter (a
  // console disk on Windows, \\.\PhysicalDriveN), which a command takes by its path.
  char letter = 0;
  std::string text;        // what the list shows: "f: sdb  61.9 MiB  Cruzer Blade"
  std::string volumePath;  // the byte stream of the whole volume: "/dev/sdb", or "\\.\f:" on Windows
  std::string name;        // the system's name for it: "sdb", or "f:" (or "PhysicalDrive1") on Windows
  std::string model;       // model or volume label; empty where the system knows none
  std::uint64_t sizeBytes = 0;
  bool removable = false;  // a stick or card the user plugs in, not a fixed or system disk
  bool systemDisk = false;  // the disk the system runs from, or on it (volume/system_disk.h): read, never changed
};

// A snapshot of the drives present, in letter order (those without a letter after the rest).
struct DriveList {
  std::vector<Drive> drives;
  int initial = -1;  // the drive of the current working directory, else 0; -1 when there is none

  const Drive* Find(char letter) const {
    if (letter == 0) return nullptr;  // a drive without a letter is found by its path
    for (const Drive& drive : drives) {
      if (drive.letter == letter) return &drive;
    }
    return nullptr;
  }
};

// The drives present now. Defined once per platform.
DriveList ListDrives();

}  // namespace kallowen
