/*
 * Builds and splits integers by shifts, so host byte order and pointer alignment do not matter.
 */
#pragma once

#include <cstdint>

namespace kallowen {

// Little-endian fields, as FATX and ZIP both store their numbers.
constexpr std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  // Each byte is widened before its shift: as a promoted int, 0x80 << 24 would not fit.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

constexpr void WriteLe16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void WriteLe32(std::uint8_t* at, std::uint32_t value) {
  // WriteLe16 keeps only the low 16 bits, so 0x12345678 is stored as 78 56, then 34 12.
  WriteLe16(at, value);
  WriteLe16(at + 2, value >> 16);
}

}  // namespace kallowen
