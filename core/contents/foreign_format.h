// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "core/byte_source.h"

namespace kallowen {

// A file system or partition table of another kind than FATX, as the system's
// identification (libblkid on Linux) or the signatures below name it.
struct ForeignFormat {
  enum class Kind { FileSystem, PartitionTable };
  Kind kind = Kind::FileSystem;
  // Its type as such tools name it: "FAT12", "FAT16", "FAT32", "exFAT",
  // "NTFS", "ISO 9660", "ext4", "MBR", "GPT", … ; empty where several
  // signatures disagree (see `ambiguous`).
  std::string type;
  bool ambiguous = false;  // more than one signature matched, none preferred
};

// The few signatures that matter before a medium is formatted, read from
// `source` without a system library: FAT12/16/32, exFAT and NTFS boot
// sectors, an ext2/3/4 superblock, ISO 9660, a GPT header (512- or 4096-byte sectors) and an MBR
// partition table. Nothing when none is there or the medium cannot be read.
// Windows uses it for the identification libblkid does on Linux, and Linux
// where libblkid cannot open the medium itself.
std::optional<ForeignFormat> RecogniseForeignSignature(ByteSource& source);

}  // namespace kallowen
