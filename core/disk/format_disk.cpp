// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/disk/format_disk.h"

#include <algorithm>
#include <array>

#include "core/disk/console_disk.h"
#include "core/disk/window_medium.h"
#include "core/fatx/volume.h"

namespace kallowen {

// Writes blank volumes, on one partition or on every one of a disk's map. FormatConsoleDisk
// settles the map and makes its refusals before the first write, then calls FormatPartition for
// each entry. That runs FormatFatx on a WindowMedium, so the formatter counts its offsets from the
// partition's start.
Outcome FormatPartition(ByteMedium& disk, const DiskPartition& partition, std::uint64_t clusterBytes) {
  if (clusterBytes != kStickClusterBytes && partition.role != PartitionRole::Extended) {
    return Outcome::Failure(Status::BadMediumSize, "");
  }
  WindowMedium window(disk, partition.offsetBytes, partition.sizeBytes);
  FatxFormatOptions options;
  options.convention = FatxConvention::PcLibrary;
  options.clusterBytes = clusterBytes;
  options.oldVolume = kPartitionCheck;
  return FormatFatx(window, options);
}

Outcome FormatConsoleDisk(ByteMedium& disk, std::vector<DiskPartition>& formatted) {
  formatted.clear();
  std::array<std::uint8_t, kDiskSectorBytes> sector0{};
  if (disk.SizeBytes() < kConfigAreaBytes) return Outcome::Failure(Status::BadMediumSize, "");
  if (Outcome outcome = disk.ReadAt(0, sector0); !outcome.ok()) return outcome;
  // A table that is there but has no usable entry does not fall back to the retail map; it has no
  // E: and is refused below.
  std::vector<DiskPartition> partitions = ReadPartInfo(sector0, disk.SizeBytes()).value_or(RetailPartitions(disk.SizeBytes()));
  const bool hasE = std::any_of(partitions.begin(), partitions.end(), [](const DiskPartition& p) { return p.letter == 'E'; });
  if (!hasE) return Outcome::Failure(Status::BadMediumSize, "");
  // The table lists E: first although it may lie behind the others, so its order is not the
  // disk's.
  std::sort(partitions.begin(), partitions.end(),
            [](const DiskPartition& a, const DiskPartition& b) { return a.offsetBytes < b.offsetBytes; });
  for (const DiskPartition& partition : partitions) {
    if (partition.sizeBytes < kFatxMinFormatBytes || partition.sizeBytes > kFatxMaxFormatBytes) continue;
    // A failure stops here with the earlier partitions already written; `formatted` then holds
    // those, without the one that failed.
    if (Outcome outcome = FormatPartition(disk, partition); !outcome.ok()) return outcome;
    formatted.push_back(partition);
  }
  return Outcome::Success();
}

}  // namespace kallowen
