#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/little_endian.h"  // header fields and directory entries

namespace kallowen {

// The signature at offset 0 of a FATX volume, compared byte for byte.
inline constexpr std::array<std::uint8_t, 4> kFatxSignature{'F', 'A', 'T', 'X'};

// The volume header; the allocation table starts right after it.
inline constexpr std::uint64_t kFatxHeaderBytes = 4096;

// The allocation table's special values at one entry width. A 32-bit table
// writes them with 0xFFFF in front, so 0xFFF0 … 0xFFFF are ordinary links there.
struct FatxEntryValues {
  std::uint32_t firstSpecial;  // this and above: not a link
  std::uint32_t badCluster;
  std::uint32_t media;         // entry 0
  std::uint32_t endOfChain;
};
inline constexpr std::uint32_t kFatxFreeEntry = 0;

constexpr FatxEntryValues FatxEntryValuesFor(std::uint64_t entryBytes) {
  const std::uint32_t high = entryBytes == 4 ? 0xFFFF0000u : 0u;
  return {high | 0xFFF0u, high | 0xFFF7u, high | 0xFFF8u, high | 0xFFFFu};
}

static_assert(FatxEntryValuesFor(2).media == 0xFFF8);
static_assert(FatxEntryValuesFor(4).endOfChain == 0xFFFFFFFF);

// Directory entries: 64 bytes each, the name length first.
inline constexpr std::size_t kFatxDirectoryEntryBytes = 64;
inline constexpr std::uint8_t kFatxMaxNameLength = 42;
inline constexpr std::uint8_t kFatxDeletedEntry = 0xE5;
inline constexpr std::uint8_t kFatxDirectoryAttribute = 0x10;
// Read-only, hidden, system, directory, archive: the attribute bits FATX uses.
inline constexpr std::uint8_t kFatxKnownAttributes = 0x01 | 0x02 | 0x04 | 0x10 | 0x20;
// A name length of 0x00 or 0xFF ends a directory's listing.
constexpr bool IsFatxListingEnd(std::uint8_t nameLength) { return nameLength == 0x00 || nameLength == 0xFF; }

}  // namespace kallowen
