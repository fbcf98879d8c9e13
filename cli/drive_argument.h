#pragma once

#include <optional>
#include <string>

#include "volume/drive_list.h"

namespace kallowen::cli {

// What a DRIVE argument names: a letter of the drive list ("f" or "f:"), or a
// device path (a regular file stands in for a device). A path that is a single
// letter must be written "./f".
struct DriveTarget {
  std::string volumePath;
  std::optional<Drive> listed;  // the list's entry for it, when it has one
};

// Nothing when a letter is not in the list.
std::optional<DriveTarget> ResolveDrive(const std::string& argument, const DriveList& list);

bool LooksLikeDriveLetter(const std::string& argument);

// "/dev/sdb (61.9 MiB, Cruzer Blade)" for prompts and messages.
std::string DescribeDrive(const DriveTarget& target, std::uint64_t sizeBytes);

}  // namespace kallowen::cli
