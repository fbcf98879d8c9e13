// SPDX-License-Identifier: GPL-3.0-or-later
// The FATX on-disk format in one place: the volume header, the allocation
// table's special values and the directory entry's layout and markers. The
// arithmetic of where things lie is in core/fatx/geometry.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/little_endian.h"  // header fields and directory entries

namespace kallowen {

// The signature at offset 0 of a FATX volume, compared byte for byte.
inline constexpr std::array<std::uint8_t, 4> kFatxSignature{'F', 'A', 'T', 'X'};

// The volume header; the allocation table starts right after it.
inline constexpr std::uint64_t kFatxHeaderBytes = 4096;

// The header's fields, little-endian after the signature: volume id at 4,
// sectors per cluster at 8, the root directory's first cluster at 12, then a
// 16-bit field of unknown use (0 on a fresh memory unit) and 0xFF padding.
struct FatxHeader {
  std::uint32_t volumeId = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t rootCluster = 0;
};

// The bytes a reader needs: the signature and the three fields.
inline constexpr std::size_t kFatxHeaderFieldBytes = 16;
using FatxHeaderFields = std::span<const std::uint8_t, kFatxHeaderFieldBytes>;

bool HasFatxSignature(std::span<const std::uint8_t> head);
FatxHeader DecodeFatxHeader(FatxHeaderFields head);
// The whole 4096-byte header a format writes.
std::vector<std::uint8_t> EncodeFatxHeader(const FatxHeader& header);

// The allocation table's values at one entry width. A 32-bit table writes the
// special ones with 0xFFFF in front, so 0xFFF0 … 0xFFFF are ordinary links there.
struct FatxEntryValues {
  std::uint32_t free;
  std::uint32_t firstSpecial;  // this and above: not a link
  std::uint32_t badCluster;
  std::uint32_t media;         // entry 0
  std::uint32_t endOfChain;
};

constexpr FatxEntryValues FatxEntryValuesFor(std::uint64_t entryBytes) {
  const std::uint32_t high = entryBytes == 4 ? 0xFFFF0000u : 0u;
  return {0, high | 0xFFF0u, high | 0xFFF7u, high | 0xFFF8u, high | 0xFFFFu};
}

static_assert(FatxEntryValuesFor(2).media == 0xFFF8);
static_assert(FatxEntryValuesFor(4).endOfChain == 0xFFFFFFFF);

// A directory is a cluster chain of 64-byte entries: name length at 0,
// attributes at 1, the name at 2 (42 bytes, no terminator), first cluster
// at 44, size at 48, then three date/time stamps at 52, 56 and 60.
inline constexpr std::size_t kFatxDirectoryEntryBytes = 64;
inline constexpr std::size_t kFatxMaxNameBytes = 42;
inline constexpr std::uint8_t kFatxDeletedMark = 0xE5;  // in the name length: the slot may be reused
// A name length of 0x00 or 0xFF ends a directory's listing.
constexpr bool IsFatxListingEnd(std::uint8_t nameLength) { return nameLength == 0x00 || nameLength == 0xFF; }

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kFatxReadOnly = 0x01;
inline constexpr std::uint8_t kFatxHidden = 0x02;
inline constexpr std::uint8_t kFatxSystem = 0x04;
inline constexpr std::uint8_t kFatxFolder = 0x10;
inline constexpr std::uint8_t kFatxArchive = 0x20;
inline constexpr std::uint8_t kFatxKnownAttributes = kFatxReadOnly | kFatxHidden | kFatxSystem | kFatxFolder | kFatxArchive;

// Limits of the console's FATX.
inline constexpr std::size_t kFatxMaxPathBytes = 240;
inline constexpr std::uint32_t kFatxMaxRootEntries = 4096;
inline constexpr std::uint64_t kFatxMaxFileBytes = 0xFFFFFFFFull;  // sizes are 32-bit: below 4 GiB

}  // namespace kallowen
