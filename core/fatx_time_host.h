// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "core/fatx_time.h"

namespace kallowen {

// A host file's (`path` as HostPath makes it) time of change as a FATX stamp
// in local time; 2000-01-01 where it cannot be read.
FatxStamp ModifiedStampOf(const std::filesystem::path& path);

// Gives a host file or folder the stamp's time of change. Best effort: a
// file system that keeps no such time is no reason to fail a copy.
void SetModifiedTime(const std::filesystem::path& path, FatxStamp stamp);

}  // namespace kallowen
