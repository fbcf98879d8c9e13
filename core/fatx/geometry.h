// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "core/fatx/format.h"

namespace kallowen {

// A stick's cluster: 16 KiB, however the header writes it.
inline constexpr std::uint64_t kStickClusterBytes = 16384;
// A console disk's sector, in which its partitions' headers count their clusters.
inline constexpr std::uint64_t kFatxDiskSectorBytes = 512;
// A memory unit's sector: the piece the table and folders are rewritten in.
inline constexpr std::size_t kFatxSectorBytes = 4096;
// The entries one cluster of a folder holds.
inline constexpr std::uint64_t kFatxEntriesPerCluster = kStickClusterBytes / kFatxDirectoryEntryBytes;

// The two ways a header writes a 16 KiB cluster in its sectors-per-cluster field.
enum class FatxConvention {
  MemoryUnit,  // 4 sectors of 4096 bytes: memory units as the console and emulators format them
  PcLibrary,   // 32 sectors of 512 bytes: volumes made by PC FATX libraries
};

inline constexpr std::uint32_t kMemoryUnitSectorsPerCluster = 4;
inline constexpr std::uint32_t kPcLibrarySectorsPerCluster = 32;

// What a header's sectors-per-cluster field means. Only the two conventions'
// values give a stick's cluster; any other value is read both ways, so a report
// can say what it would be, and no offset is derived from it. A console disk's
// F: and G: may also have 32 or 64 KiB clusters (64 or 128 sectors of 512
// bytes), which a reading for a disk partition takes too.
struct FatxClusterReading {
  std::optional<FatxConvention> convention;  // unset: no cluster size to trust
  std::uint64_t asMemoryUnitBytes = 0;       // the field × 4096
  std::uint64_t asPcLibraryBytes = 0;        // the field × 512

  // The cluster size every offset is computed with; 0 when there is none to trust.
  constexpr std::uint64_t ClusterBytes() const {
    if (!convention) return 0;
    return asPcLibraryBytes > kStickClusterBytes ? asPcLibraryBytes : kStickClusterBytes;
  }
};

// The largest cluster a disk partition's header may give: 64 KiB.
inline constexpr std::uint64_t kFatxMaxPartitionClusterBytes = 65536;

// Whether `clusterBytes` is a cluster a disk partition may have: 16, 32 or 64 KiB.
constexpr bool IsPartitionClusterSize(std::uint64_t clusterBytes) {
  return clusterBytes == kStickClusterBytes || clusterBytes == 2 * kStickClusterBytes ||
         clusterBytes == kFatxMaxPartitionClusterBytes;
}

// `diskPartition`: the header is a console disk partition's, whose 512-byte
// sectors may also make 32 or 64 KiB clusters.
constexpr FatxClusterReading ReadClusterSize(std::uint32_t sectorsPerCluster, bool diskPartition = false) {
  FatxClusterReading reading;
  reading.asMemoryUnitBytes = std::uint64_t{sectorsPerCluster} * kFatxSectorBytes;
  reading.asPcLibraryBytes = std::uint64_t{sectorsPerCluster} * kFatxDiskSectorBytes;
  if (sectorsPerCluster == kMemoryUnitSectorsPerCluster) reading.convention = FatxConvention::MemoryUnit;
  if (sectorsPerCluster == kPcLibrarySectorsPerCluster) reading.convention = FatxConvention::PcLibrary;
  if (diskPartition && reading.asPcLibraryBytes > kStickClusterBytes && IsPartitionClusterSize(reading.asPcLibraryBytes)) {
    reading.convention = FatxConvention::PcLibrary;
  }
  return reading;
}

static_assert(ReadClusterSize(4).ClusterBytes() == kStickClusterBytes);
static_assert(ReadClusterSize(128).ClusterBytes() == 0);  // 64 KiB: no stick's
static_assert(ReadClusterSize(64, true).ClusterBytes() == 32768);
static_assert(ReadClusterSize(128, true).ClusterBytes() == 65536);
static_assert(ReadClusterSize(256, true).ClusterBytes() == 0);
static_assert(ReadClusterSize(8, true).ClusterBytes() == 0);

constexpr std::uint32_t SectorsPerClusterOf(FatxConvention convention) {
  return convention == FatxConvention::MemoryUnit ? kMemoryUnitSectorsPerCluster : kPcLibrarySectorsPerCluster;
}

// Allocation-table entries are 16-bit below this many clusters, 32-bit from it on.
inline constexpr std::uint64_t kFatx32MinEntries = 0xFFF0;

// The table a medium of `mediumBytes` needs: one entry per whole cluster of
// the medium (16 KiB unless a disk partition's header says otherwise), 2 or 4
// bytes each, rounded up to a multiple of 4096 bytes.
constexpr std::uint64_t FatxTableEntries(std::uint64_t mediumBytes, std::uint64_t clusterBytes = kStickClusterBytes) {
  return mediumBytes / clusterBytes;
}
constexpr std::uint64_t FatxEntryBytesFor(std::uint64_t entries) { return entries < kFatx32MinEntries ? 2 : 4; }
constexpr std::uint64_t FatxTableBytesFor(std::uint64_t mediumBytes, std::uint64_t clusterBytes = kStickClusterBytes) {
  const std::uint64_t entries = FatxTableEntries(mediumBytes, clusterBytes);
  return (entries * FatxEntryBytesFor(entries) + kFatxSectorBytes - 1) / kFatxSectorBytes * kFatxSectorBytes;
}

// The longest table 16-bit entries make (0xFFEF entries, rounded up); every
// longer table a medium needs holds 32-bit entries, and is at least 262144 bytes.
inline constexpr std::uint64_t kFatx16MaxTableBytes = 131072;
static_assert(FatxTableBytesFor((kFatx32MinEntries - 1) * kStickClusterBytes) == kFatx16MaxTableBytes);
static_assert(FatxTableBytesFor(kFatx32MinEntries * kStickClusterBytes) == 262144);

// The entry width a table of `tableBytes` holds, read from its length alone:
// a stick layout's table on a big medium is still 16-bit.
constexpr std::uint64_t FatxEntryBytesOfTable(std::uint64_t tableBytes) {
  return tableBytes > kFatx16MaxTableBytes ? 4 : 2;
}

static_assert(FatxTableBytesFor(8u << 20) == 4096);  // 512 clusters: a memory unit of the console's own
static_assert(FatxTableBytesFor(32u << 20) == 4096);
static_assert(FatxTableBytesFor(64u << 20) == 8192);
static_assert(FatxTableBytesFor(256u << 20) == 32768);
static_assert(FatxTableBytesFor(std::uint64_t{2} << 30) == 524288);  // 131072 clusters, 32-bit entries
static_assert(FatxTableBytesFor(std::uint64_t{2} << 30, 65536) == 65536);  // 32768 clusters, 16-bit entries

// Where things lie on a volume with a table of `tableBytes` on a medium of
// `mediumBytes`: the data area right after the table, clusters numbered from 1.
struct FatxGeometry {
  std::uint64_t mediumBytes = 0;
  std::uint64_t clusterBytes = kStickClusterBytes;
  std::uint64_t tableBytes = 0;
  std::uint64_t entryBytes = 2;     // the table's entry width, from the clusters it can hold
  std::uint32_t lastCluster = 0;    // the last usable cluster; 0 when the medium holds none

  constexpr std::uint64_t TableOffset() const { return kFatxHeaderBytes; }
  constexpr std::uint64_t DataOffset() const { return kFatxHeaderBytes + tableBytes; }
  constexpr std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return DataOffset() + (std::uint64_t{cluster} - 1) * clusterBytes;
  }
};

// The geometry of a volume whose table is `tableBytes` long. The entry width
// follows the table's length (FatxEntryBytesOfTable): the table a medium of
// 0xFFF0 clusters or more needs holds 32-bit entries, the stick layouts' and
// any other table 16-bit ones, whatever the medium they lie on and whatever
// its clusters' size.
constexpr FatxGeometry FatxGeometryOf(std::uint64_t mediumBytes, std::uint64_t tableBytes,
                                      std::uint64_t clusterBytes = kStickClusterBytes) {
  FatxGeometry geometry;
  geometry.mediumBytes = mediumBytes;
  geometry.clusterBytes = clusterBytes;
  geometry.tableBytes = tableBytes;
  geometry.entryBytes = FatxEntryBytesOfTable(tableBytes);
  const std::uint64_t dataOffset = kFatxHeaderBytes + tableBytes;
  if (mediumBytes > dataOffset) {
    std::uint64_t clusters = (mediumBytes - dataOffset) / clusterBytes;
    const std::uint64_t tableEntries = tableBytes / geometry.entryBytes;  // entry 0 is the media entry
    if (tableEntries > 0 && clusters > tableEntries - 1) clusters = tableEntries - 1;
    geometry.lastCluster = static_cast<std::uint32_t>(clusters);
  }
  return geometry;
}

// The geometry a medium needs: its own table.
constexpr FatxGeometry FatxGeometryFor(std::uint64_t mediumBytes, std::uint64_t clusterBytes = kStickClusterBytes) {
  return FatxGeometryOf(mediumBytes, FatxTableBytesFor(mediumBytes, clusterBytes), clusterBytes);
}

static_assert(FatxGeometryFor(32u << 20).lastCluster == 2047);
static_assert(FatxGeometryFor(64u << 20).ClusterOffset(1) == 4096 + 8192);
static_assert(FatxGeometryFor(8u << 20).lastCluster == 511);
static_assert(FatxGeometryFor(std::uint64_t{2} << 30).entryBytes == 4);
static_assert(FatxGeometryOf(std::uint64_t{2} << 30, 4096).entryBytes == 2);
static_assert(FatxGeometryOf(std::uint64_t{2} << 30, 4096).lastCluster == 2047);
static_assert(FatxGeometryFor(std::uint64_t{2} << 30, 32768).entryBytes == 4);  // 65536 entries: too many for 16 bits

}  // namespace kallowen
