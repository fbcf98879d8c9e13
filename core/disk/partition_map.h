// SPDX-License-Identifier: GPL-3.0-or-later
// Where a console disk's partitions lie: the retail map of fixed offsets, or
// the homebrew table of sector 0 that overrides it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kallowen {

inline constexpr std::uint64_t kDiskSectorBytes = 512;

// The config area before X: (refurb sector, cache database, settings, accounts).
// Never rewritten.
inline constexpr std::uint64_t kConfigAreaBytes = 0x80000;
// The refurb sector's signature, at byte 0x600: "BRFR" as the console writes
// it, "RFRB" as a library that stores it as a little-endian number writes it.
inline constexpr std::uint64_t kRefurbOffset = 0x600;

// The retail partitions: fixed, with 16 KiB clusters.
inline constexpr std::uint64_t kRetailXOffset = 0x80000;
inline constexpr std::uint64_t kRetailCacheBytes = 0x2EE00000;  // X:, Y:, Z: each (750 MiB)
inline constexpr std::uint64_t kRetailYOffset = 0x2EE80000;
inline constexpr std::uint64_t kRetailZOffset = 0x5DC80000;
inline constexpr std::uint64_t kRetailCOffset = 0x8CA80000;
inline constexpr std::uint64_t kRetailCBytes = 0x1F400000;  // 500 MiB
inline constexpr std::uint64_t kRetailEOffset = 0xABE80000;
// E: is 0x9896B0 sectors. Some tables give 0x131F00000 bytes, which runs past
// the end of an 8 GB disk into F:'s area.
inline constexpr std::uint64_t kRetailEBytes = 0x9896B0 * kDiskSectorBytes;
inline constexpr std::uint64_t kRetailFOffset = kRetailEOffset + kRetailEBytes;
// F: ends at LBA 0x0FFFFFFF (137 GB, the 28-bit LBA limit); G: takes the rest.
inline constexpr std::uint64_t kRetailGOffset = std::uint64_t{0x0FFFFFFF} * kDiskSectorBytes;
// A retail disk's size: it ends where F: would begin.
inline constexpr std::uint64_t kRetailDiskBytes = kRetailFOffset;

static_assert(kRetailFOffset == 0x1DD156000);
static_assert(kRetailDiskBytes == 8004132864);

// What a partition holds.
enum class PartitionRole {
  GameCache,  // X:, Y:, Z:
  System,     // C: (the console's own files: never shown as saves, never changed by a saves command)
  Data,       // E: (UDATA, TDATA)
  Extended,   // F:, G: and any other a homebrew table names
};

struct DiskPartition {
  char letter = 0;  // 'E'
  PartitionRole role = PartitionRole::Extended;
  std::uint64_t offsetBytes = 0;
  std::uint64_t sizeBytes = 0;
};

// The retail partitions a disk of `diskBytes` has: X, Y, Z, C and E where they
// lie wholly on the disk, F from the end of E to the disk's end or to
// LBA 0x0FFFFFFF, G beyond that. A disk cut short of one loses it and those after.
std::vector<DiskPartition> RetailPartitions(std::uint64_t diskBytes);

// The homebrew partition table: "****PARTINFO****" in sector 0, 32 reserved
// bytes, then 14 entries of 32 bytes from byte 48 (a 16-byte name, u32 flags
// with 0x80000000 meaning in use, u32 start LBA, u32 size in sectors, u32
// reserved), all little-endian.
inline constexpr std::array<std::uint8_t, 16> kPartInfoSignature{'*', '*', '*', '*', 'P', 'A', 'R', 'T',
                                                                 'I', 'N', 'F', 'O', '*', '*', '*', '*'};
inline constexpr std::size_t kPartInfoFirstEntry = 48;
inline constexpr std::size_t kPartInfoEntryBytes = 32;
inline constexpr std::size_t kPartInfoEntries = 14;
inline constexpr std::uint32_t kPartInfoInUse = 0x80000000;
// The letter each entry names, in the table's order: entry 0 is E:, then the
// retail ones C:, X:, Y:, Z:, then the extended F:, G: and on.
inline constexpr std::array<char, kPartInfoEntries> kPartInfoLetters{'E', 'C', 'X', 'Y', 'Z', 'F', 'G',
                                                                     'H', 'I', 'J', 'K', 'L', 'M', 'N'};

// The table's partitions in use, in the table's order, when sector 0 holds
// one; nothing otherwise. Entries that are empty, or that lie past the disk's
// end, are left out.
std::optional<std::vector<DiskPartition>> ReadPartInfo(std::span<const std::uint8_t> sector0,
                                                       std::uint64_t diskBytes);

// The role the letter has on a console disk.
PartitionRole RoleOf(char letter);

// What the refurb sector says, if anything.
enum class RefurbSignature { None, Console, LittleEndian };  // none, "BRFR", "RFRB"
RefurbSignature ReadRefurbSignature(std::span<const std::uint8_t> fourBytes);

}  // namespace kallowen
