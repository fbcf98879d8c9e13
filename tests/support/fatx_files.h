// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/fatx/volume.h"

namespace kallowen::testing {

// A volume's contents by path: each file's bytes, each folder as "path/" with none.
using FatxFiles = std::map<std::string, std::vector<std::uint8_t>>;

// A blank memory-unit volume over `sizeBytes`, by the program's own format.
std::vector<std::uint8_t> FormattedUnit(std::uint64_t sizeBytes, std::uint32_t volumeId);

// Puts `bytes` as the file `path`.
Outcome PutBytes(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> bytes,
                 const FatxFileInfo& info, bool replace = false);

// The file `path` read whole; a failed read fails the test.
std::vector<std::uint8_t> ReadWhole(FatxVolume& volume, const std::string& path);

// Everything on the volume, each file read whole; a volume that cannot be
// opened or walked fails the test.
FatxFiles FilesOn(ByteMedium& medium);
FatxFiles FilesOn(const std::vector<std::uint8_t>& bytes);

// What a change cut short may leave: the check finds only clusters no entry
// reaches, and a repair frees exactly those and leaves every file as it was.
void ExpectOnlyLostClustersThenRepair(const std::vector<std::uint8_t>& bytes);

}  // namespace kallowen::testing
