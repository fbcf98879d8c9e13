#pragma once

#include <array>
#include <cstdint>

namespace kallowen {

// The signature at offset 0 of a FATX volume, compared byte for byte.
inline constexpr std::array<std::uint8_t, 4> kFatxSignature{'F', 'A', 'T', 'X'};

// The volume header; the allocation table starts right after it.
inline constexpr std::uint64_t kFatxHeaderBytes = 4096;

// Header fields and directory entries are little-endian.
constexpr std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace kallowen
