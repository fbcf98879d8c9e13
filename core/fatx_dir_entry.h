#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/fatx_volume.h"

namespace kallowen {

// A directory is a cluster chain of 64-byte entries.
inline constexpr std::size_t kFatxEntryBytes = 64;
inline constexpr std::uint8_t kFatxDeletedMark = 0xE5;

enum class FatxSlotKind {
  InUse,
  Deleted,  // 0xE5: may be reused
  End,      // 0x00 or 0xFF: no more entries here or after
  Unusable, // a length byte that is none of the above and no name length: neither listed nor reused
};

FatxSlotKind KindOfSlot(std::uint8_t lengthByte);
FatxEntry DecodeEntry(std::span<const std::uint8_t, kFatxEntryBytes> bytes);
std::array<std::uint8_t, kFatxEntryBytes> EncodeEntry(const FatxEntry& entry);

// Names compare as the console's FATX does: ASCII letters regardless of case.
bool SameFatxName(std::string_view a, std::string_view b);

inline void WriteLe16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void WriteLe32(std::uint8_t* at, std::uint32_t value) {
  WriteLe16(at, value);
  WriteLe16(at + 2, value >> 16);
}
inline std::uint16_t ReadLe16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

}  // namespace kallowen
