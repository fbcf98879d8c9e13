#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/little_endian.h"

namespace kallowen::zip {

// The records of a ZIP archive (PKWARE's APPNOTE), all little-endian.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr std::uint64_t kLocalHeaderBytes = 30;
inline constexpr std::uint64_t kCentralHeaderBytes = 46;
inline constexpr std::uint64_t kEndBytes = 22;
inline constexpr std::uint64_t kZip64LocatorBytes = 20;
inline constexpr std::uint64_t kMaxCommentBytes = 0xFFFF;

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8Names = 0x0800;
inline constexpr std::uint16_t kFlagMaskedHeaders = 0x2000;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kMethodAes = 99;  // WinZip's AES: an encrypted entry

// The host that made an entry (the upper byte of "version made by"), and
// Unix's file type in the upper 16 bits of the external attributes.
inline constexpr std::uint16_t kMadeByDos = 0;
inline constexpr std::uint16_t kMadeByUnix = 3;
inline constexpr std::uint32_t kUnixTypeMask = 0170000;
inline constexpr std::uint32_t kUnixSymbolicLink = 0120000;

// The extra field that carries ZIP64 sizes and offsets.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

// A 16- or 32-bit field holding all ones defers to the ZIP64 records.
inline constexpr std::uint16_t kZip64Count = 0xFFFF;
inline constexpr std::uint32_t kZip64Value = 0xFFFFFFFF;

// The largest size or offset a plain (not ZIP64) archive may record.
inline constexpr std::uint64_t kMaxPlainValue = 0xFFFFFFFE;

// Version numbers: 1.0 for stored files, 2.0 for deflate and folders; made on
// "MS-DOS", so the low byte of an entry's external attributes is the DOS (and
// FATX) attribute byte.
inline constexpr std::uint16_t kVersionStored = 10;
inline constexpr std::uint16_t kVersionDeflated = 20;
inline constexpr std::uint16_t kVersionMadeBy = 20;

// The field at offset `at` of a record.
inline std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) { return ReadLe16(&bytes[at]); }
inline std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) { return ReadLe32(&bytes[at]); }
inline void PutLe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  WriteLe16(&bytes[at], value);
}
inline void PutLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  WriteLe32(&bytes[at], value);
}

}  // namespace kallowen::zip
