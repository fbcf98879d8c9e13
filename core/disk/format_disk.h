// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_medium.h"
#include "core/disk/partition_map.h"
#include "core/fatx/geometry.h"
#include "core/outcome.h"

namespace kallowen {

// Makes a blank volume on one partition of a console disk: FATX as PC FATX
// libraries write it (32 sectors of 512 bytes a cluster), with the table the
// partition's own size needs (32-bit entries on E:). Nothing outside the
// partition is touched. Flushed. An extended partition (F:, G:) may be given
// 32 or 64 KiB clusters; the console's own partitions have 16 KiB ones, and
// any other size there is refused (BadMediumSize, nothing written).
Outcome FormatPartition(ByteMedium& disk, const DiskPartition& partition,
                        std::uint64_t clusterBytes = kStickClusterBytes);

// Lays out a blank console disk: every partition its map names (the table in
// sector 0 where there is one, else the retail map: X, Y, Z, C, E, and F over
// the rest of a disk bigger than 8 GB) formatted at its offset, in the disk's
// order; the config area is left as it is. A partition too small for a volume
// (F: on a disk a few bytes past 8 GB) is left out. BadMediumSize (nothing
// written) for a disk that holds no whole E:. `formatted` lists what was made.
Outcome FormatConsoleDisk(ByteMedium& disk, std::vector<DiskPartition>& formatted);

}  // namespace kallowen
