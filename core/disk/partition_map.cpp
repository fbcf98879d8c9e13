// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/disk/partition_map.h"

#include <algorithm>

#include "core/little_endian.h"

namespace kallowen {

// Works out a disk's partitions from its size alone or from the table in sector 0. Both readers
// give the same DiskPartition list, with RoleOf tying a letter to its role, so callers need not
// care which one it came from. ReadPartInfo tells "no table" (nullopt) from "a table with nothing
// usable" (an empty list).
PartitionRole RoleOf(char letter) {
  switch (letter) {
    case 'X':
    case 'Y':
    case 'Z': return PartitionRole::GameCache;
    case 'C': return PartitionRole::System;
    case 'E': return PartitionRole::Data;
    default: return PartitionRole::Extended;
  }
}

std::vector<DiskPartition> RetailPartitions(std::uint64_t diskBytes) {
  struct Fixed {
    char letter;
    std::uint64_t offset;
    std::uint64_t size;
  };
  // In the disk's order, so a short disk loses the last ones.
  constexpr std::array<Fixed, 5> kFixed{{{'X', kRetailXOffset, kRetailCacheBytes},
                                         {'Y', kRetailYOffset, kRetailCacheBytes},
                                         {'Z', kRetailZOffset, kRetailCacheBytes},
                                         {'C', kRetailCOffset, kRetailCBytes},
                                         {'E', kRetailEOffset, kRetailEBytes}}};
  std::vector<DiskPartition> partitions;
  for (const Fixed& fixed : kFixed) {
    // Stops at the first that does not fit, which also rules out F: and G:. A disk of 0x8CA80000
    // bytes ends exactly where Z: does: it keeps X:, Y: and Z:.
    if (fixed.offset + fixed.size > diskBytes) return partitions;
    partitions.push_back({fixed.letter, RoleOf(fixed.letter), fixed.offset, fixed.size});
  }
  if (diskBytes > kRetailFOffset) {
    // Unlike the fixed five, F: is cut to what the disk has.
    const std::uint64_t end = std::min(diskBytes, kRetailGOffset);
    partitions.push_back({'F', PartitionRole::Extended, kRetailFOffset, end - kRetailFOffset});
  }
  if (diskBytes > kRetailGOffset) {
    partitions.push_back({'G', PartitionRole::Extended, kRetailGOffset, diskBytes - kRetailGOffset});
  }
  return partitions;
}

std::optional<std::vector<DiskPartition>> ReadPartInfo(std::span<const std::uint8_t> sector0,
                                                       std::uint64_t diskBytes) {
  const std::size_t tableEnd = kPartInfoFirstEntry + kPartInfoEntries * kPartInfoEntryBytes;
  // The size is tested first: the entries end at 48 + 14 * 32 = 496, and the loop reads them
  // without further checks.
  if (sector0.size() < tableEnd || !std::equal(kPartInfoSignature.begin(), kPartInfoSignature.end(), sector0.begin())) {
    return std::nullopt;
  }
  std::vector<DiskPartition> partitions;
  for (std::size_t i = 0; i < kPartInfoEntries; ++i) {
    const std::uint8_t* entry = sector0.data() + kPartInfoFirstEntry + i * kPartInfoEntryBytes;
    const std::uint32_t flags = ReadLe32(entry + 16);
    // Widened before multiplying: sector 0x800000 is byte 0x100000000, which 32 bits would wrap to
    // 0.
    const std::uint64_t start = std::uint64_t{ReadLe32(entry + 20)} * kDiskSectorBytes;
    const std::uint64_t size = std::uint64_t{ReadLe32(entry + 24)} * kDiskSectorBytes;
    if ((flags & kPartInfoInUse) == 0 || size == 0) continue;
    // start is tested before diskBytes - start is formed, so the subtraction cannot wrap. An entry
    // running past the end is dropped whole, not shortened.
    if (start < kDiskSectorBytes || start > diskBytes || size > diskBytes - start) continue;  // never over sector 0
    // The letter comes from the slot, not from the entry's name: slot 5 is F: even when the slots
    // before it are empty.
    const char letter = kPartInfoLetters[i];
    partitions.push_back({letter, RoleOf(letter), start, size});
  }
  return partitions;
}

RefurbSignature ReadRefurbSignature(std::span<const std::uint8_t> fourBytes) {
  if (fourBytes.size() < 4) return RefurbSignature::None;
  const auto is = [&](const char* text) { return std::equal(fourBytes.begin(), fourBytes.begin() + 4, text); };
  if (is("BRFR")) return RefurbSignature::Console;
  if (is("RFRB")) return RefurbSignature::LittleEndian;
  return RefurbSignature::None;
}

}  // namespace kallowen
