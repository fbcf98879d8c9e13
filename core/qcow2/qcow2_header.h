// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/outcome.h"

namespace kallowen {

// "QFI\xfb": the first four bytes of every qcow2 image.
inline constexpr std::uint8_t kQcow2Magic[4] = {'Q', 'F', 'I', 0xfb};
bool StartsAsQcow2(std::span<const std::uint8_t> first);

// The header fields this program reads (QEMU's docs/interop/qcow2.txt; all
// big-endian on disk).
struct Qcow2Header {
  static constexpr std::size_t kReadBytes = 512;  // enough for every header field used here

  std::uint32_t version = 0;
  std::uint64_t backingOffset = 0;
  std::uint32_t clusterBits = 0;
  std::uint64_t virtualSize = 0;
  std::uint32_t cryptMethod = 0;
  std::uint32_t l1Entries = 0;
  std::uint64_t l1Offset = 0;
  std::uint64_t refcountTableOffset = 0;
  std::uint32_t refcountTableClusters = 0;
  std::uint32_t snapshots = 0;
  std::uint64_t incompatible = 0;
  std::uint64_t compatible = 0;
  std::uint64_t autoclear = 0;
  std::uint32_t refcountOrder = 4;
  std::uint32_t headerLength = 72;
  std::uint8_t compressionType = 0;

  std::uint64_t ClusterBytes() const { return std::uint64_t{1} << clusterBits; }
};

// Byte offsets of the fields a writer changes.
inline constexpr std::uint64_t kQcow2RefcountTableField = 48;  // u64 offset, then u32 clusters at 56
inline constexpr std::uint64_t kQcow2AutoclearField = 88;

// Incompatible feature bits.
inline constexpr std::uint64_t kQcow2Dirty = 1u << 0;
inline constexpr std::uint64_t kQcow2Corrupt = 1u << 1;
inline constexpr std::uint64_t kQcow2ExternalData = 1u << 2;
inline constexpr std::uint64_t kQcow2CompressionBit = 1u << 3;
inline constexpr std::uint64_t kQcow2ExtendedL2 = 1u << 4;

// Reads the header from the image's first bytes (Qcow2Header::kReadBytes, or
// the whole file when shorter) and refuses, each with its own status, what
// this program does not open: a backing file, encryption, an external data
// file, extended L2 entries, a compression other than zlib, unknown
// incompatible features or versions, a dirty or corrupt image, and fields
// outside the format's bounds (Qcow2Damaged). `hostBytes` is the file's length.
Outcome ParseQcow2Header(std::span<const std::uint8_t> first, std::uint64_t hostBytes, const std::string& path,
                         Qcow2Header& header);

// Big-endian numbers, as qcow2 stores them.
inline std::uint64_t Qcow2Be(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}
inline void Qcow2PutBe(std::span<std::uint8_t> into, std::uint64_t value) {
  for (std::size_t i = into.size(); i-- > 0;) {
    into[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace kallowen
