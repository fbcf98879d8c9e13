// SPDX-License-Identifier: GPL-3.0-or-later
// A console disk as a whole: its partitions (from the table in sector 0, or
// the retail map), the refurb sector's signature, and whether it is a console
// disk at all.
#pragma once

#include <optional>
#include <vector>

#include "core/byte_source.h"
#include "core/disk/partition_map.h"
#include "core/fatx/check.h"
#include "core/outcome.h"

namespace kallowen {

struct ConsoleDisk {
  // Why the disk could not be read, if it could not; nothing below is then set.
  // Reads of a medium of a console disk's size (8 GB or more) that fail with
  // an I/O error are a locked disk (`locked`); a smaller medium's are its own fault.
  Outcome outcome;
  bool locked = false;
  // The medium starts with no FATX volume of its own, and at least one of
  // its partitions carries a FATX header: those of the PARTINFO table, else
  // the retail ones that lie wholly on the medium (a file that ends before
  // X: does has none). One is enough: a disk whose E: header is damaged is
  // still a console disk, never to be formatted whole as one unit. This is
  // the one decision every part of the program takes (IdentifyContents too).
  bool isConsoleDisk = false;
  bool partInfo = false;  // the partitions come from a "****PARTINFO****" table
  RefurbSignature refurb = RefurbSignature::None;
  std::vector<DiskPartition> partitions;
  std::vector<bool> fatxHeader;  // per partition: it starts with "FATX"

  const DiskPartition* Find(char letter) const;
};

// The check a partition's volume gets: its own table only, no stick layout's;
// the cluster size its header gives, 16, 32 or 64 KiB.
inline constexpr FatxCheckOptions kPartitionCheck{.stickLayouts = false, .partitionClusters = true};

// Reads sector 0, the refurb sector and each partition's first bytes.
ConsoleDisk ReadConsoleDisk(ByteSource& disk);

// Whether a read's failure is what a locked disk answers (ATA security:
// every read of a disk taken out of a console fails with an I/O error).
bool IsLockedRead(const Outcome& outcome);

}  // namespace kallowen
