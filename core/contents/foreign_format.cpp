// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/contents/foreign_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/little_endian.h"

namespace kallowen {
namespace {

bool Reads(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> into) {
  return offset + into.size() <= source.SizeBytes() && source.ReadAt(offset, into).ok();
}

bool Has(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return at + text.size() <= bytes.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) { return ReadLe16(b.data() + at); }
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) { return ReadLe32(b.data() + at); }

// A FAT boot sector's parameter block, and its type from the count of
// clusters, as the FAT documentation decides it (below 4085: FAT12, below
// 65525: FAT16, else FAT32), not from the label text a formatter may leave out.
std::optional<std::string> FatType(std::span<const std::uint8_t> sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  if (sector[0] != 0xEB && sector[0] != 0xE9) return std::nullopt;
  const std::uint32_t bytesPerSector = U16(sector, 11);
  const std::uint32_t sectorsPerCluster = sector[13];
  const std::uint32_t reserved = U16(sector, 14);
  const std::uint32_t fats = sector[16];
  const std::uint32_t rootEntries = U16(sector, 17);
  const std::uint32_t totalSectors = U16(sector, 19) != 0 ? U16(sector, 19) : U32(sector, 32);
  const std::uint32_t fatSectors = U16(sector, 22) != 0 ? U16(sector, 22) : U32(sector, 36);
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !PowerOfTwo(bytesPerSector)) return std::nullopt;
  if (!PowerOfTwo(sectorsPerCluster) || reserved == 0 || fats == 0 || fats > 2 || fatSectors == 0) return std::nullopt;
  const std::uint64_t rootSectors = (std::uint64_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t metaSectors = reserved + std::uint64_t{fats} * fatSectors + rootSectors;
  if (totalSectors <= metaSectors) return std::nullopt;
  const std::uint64_t clusters = (totalSectors - metaSectors) / sectorsPerCluster;
  if (clusters < 4085) return "FAT12";
  if (clusters < 65525) return "FAT16";
  return "FAT32";
}

// An MBR: the boot signature and four entries each empty or with a boot flag
// of 0x00 or 0x80, at least one in use.
bool MbrTable(std::span<const std::uint8_t> sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  bool used = false;
  for (std::size_t entry = 446; entry < 510; entry += 16) {
    if (sector[entry] != 0x00 && sector[entry] != 0x80) return false;
    if (sector[entry + 4] != 0) used = true;
  }
  return used;
}

// An ext2/3/4 superblock (1024 bytes in, magic 0xEF53), told apart as
// libblkid does: a journal makes ext3, extents, 64-bit or flexible groups ext4.
std::optional<std::string> ExtType(ByteSource& source) {
  std::array<std::uint8_t, 104> block{};
  if (!Reads(source, 1024, block) || U16(block, 56) != 0xEF53) return std::nullopt;
  const std::uint32_t compat = U32(block, 92);
  const std::uint32_t incompat = U32(block, 96);
  if ((incompat & (0x40u | 0x80u | 0x200u)) != 0) return "ext4";
  if ((compat & 0x4u) != 0) return "ext3";
  return "ext2";
}

ForeignFormat FileSystem(std::string type) { return {ForeignFormat::Kind::FileSystem, std::move(type), false}; }

}  // namespace

std::optional<ForeignFormat> RecogniseForeignSignature(ByteSource& source) {
  std::array<std::uint8_t, 512> sector{};
  if (!Reads(source, 0, sector)) return std::nullopt;
  if (Has(sector, 3, "NTFS    ")) return FileSystem("NTFS");
  if (Has(sector, 3, "EXFAT   ")) return FileSystem("exFAT");
  for (const std::uint64_t at : {std::uint64_t{512}, std::uint64_t{4096}}) {
    std::array<std::uint8_t, 8> header{};
    if (Reads(source, at, header) && Has(header, 0, "EFI PART")) {
      return ForeignFormat{ForeignFormat::Kind::PartitionTable, "GPT", false};
    }
  }
  if (const std::optional<std::string> fat = FatType(sector)) return FileSystem(*fat);
  if (std::optional<std::string> ext = ExtType(source)) return FileSystem(*ext);
  std::array<std::uint8_t, 6> iso{};
  if (Reads(source, 0x8000, iso) && Has(iso, 1, "CD001")) return FileSystem("ISO 9660");
  if (MbrTable(sector)) return ForeignFormat{ForeignFormat::Kind::PartitionTable, "MBR", false};
  return std::nullopt;
}

}  // namespace kallowen
