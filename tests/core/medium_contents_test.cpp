// SPDX-License-Identifier: GPL-3.0-or-later
// What a medium holds, before format writes over it: the signatures read
// without a system library (Windows' identification, and Linux's where
// libblkid cannot open the medium), and the identification's order and scan
// over media in memory.
#include "core/contents/medium_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/contents/foreign_format.h"
#include "core/fatx/format.h"
#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"

namespace kallowen::testing {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

void Put(MemoryByteMedium& medium, std::uint64_t at, const std::string& bytes) {
  ASSERT_TRUE(medium.WriteAt(at, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).ok());
}

void Put16(MemoryByteMedium& medium, std::uint64_t at, std::uint32_t value) {
  Put(medium, at, std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)});
}

void Put32(MemoryByteMedium& medium, std::uint64_t at, std::uint32_t value) {
  Put16(medium, at, value & 0xFFFF);
  Put16(medium, at + 2, value >> 16);
}

// A FAT boot sector as mkfs.fat writes it: 512-byte sectors, `perCluster`
// sectors a cluster, two tables of `fatSectors` sectors, `rootEntries`
// (0 for FAT32), `totalSectors` in the 16- or the 32-bit field.
void FatBootSector(MemoryByteMedium& medium, std::uint32_t perCluster, std::uint32_t fatSectors,
                   std::uint32_t rootEntries, std::uint32_t totalSectors) {
  Put(medium, 0, "\xEB\x3C\x90mkfs.fat");
  Put16(medium, 11, 512);
  Put(medium, 13, std::string(1, static_cast<char>(perCluster)));
  Put16(medium, 14, rootEntries == 0 ? 32 : 1);
  Put(medium, 16, "\x02");
  Put16(medium, 17, rootEntries);
  if (totalSectors < 0x10000) {
    Put16(medium, 19, totalSectors);
  } else {
    Put32(medium, 32, totalSectors);
  }
  if (rootEntries == 0) {
    Put32(medium, 36, fatSectors);
  } else {
    Put16(medium, 22, fatSectors);
  }
  Put(medium, 510, "\x55\xAA");
}

void MbrEntry(MemoryByteMedium& medium, int slot, char type) {
  const std::uint64_t at = 446 + 16 * static_cast<std::uint64_t>(slot);
  Put(medium, at, std::string("\x00", 1));
  Put(medium, at + 4, std::string(1, type));
  Put32(medium, at + 8, 2048);
  Put32(medium, at + 12, 4096);
  Put(medium, 510, "\x55\xAA");
}

// A disk image of any size as a sparse file holds it: zeros, and the given
// bytes at their offsets.
class SparseDisk final : public ByteSource {
 public:
  struct Placed {
    std::uint64_t at;
    std::string bytes;
  };
  SparseDisk(std::uint64_t size, std::vector<Placed> placed) : size_(size), placed_(std::move(placed)) {}
  std::uint64_t SizeBytes() const override { return size_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset > size_ || into.size() > size_ - offset) return Outcome::Failure(Status::ReadFailed, "disk");
    std::fill(into.begin(), into.end(), std::uint8_t{0});
    for (const Placed& p : placed_) {
      for (std::size_t i = 0; i < p.bytes.size(); ++i) {
        if (offset <= p.at + i && p.at + i < offset + into.size()) {
          into[static_cast<std::size_t>(p.at + i - offset)] = static_cast<std::uint8_t>(p.bytes[i]);
        }
      }
    }
    return Outcome::Success();
  }
  // What a sparse file stores: a block around each placed piece.
  std::vector<StoredRange> Stored() const {
    std::vector<StoredRange> ranges;
    for (const Placed& p : placed_) ranges.push_back({p.at / 4096 * 4096, 4096});
    return ranges;
  }

 private:
  std::uint64_t size_;
  std::vector<Placed> placed_;
};

TEST(ForeignSignature, NamesTheFileSystemsAndTablesThatMatter) {
  const struct {
    const char* name;
    void (*make)(MemoryByteMedium&);
    const char* type;  // nullptr: none
    ForeignFormat::Kind kind;
  } cases[] = {
      {"FAT12 (1.44 MB floppy)", [](MemoryByteMedium& m) { FatBootSector(m, 1, 9, 224, 2880); }, "FAT12",
       ForeignFormat::Kind::FileSystem},
      {"FAT16, 32 MiB", [](MemoryByteMedium& m) { FatBootSector(m, 4, 64, 512, 65536); }, "FAT16",
       ForeignFormat::Kind::FileSystem},
      {"FAT32, 8 GiB", [](MemoryByteMedium& m) { FatBootSector(m, 8, 16384, 0, 16777216); }, "FAT32",
       ForeignFormat::Kind::FileSystem},
      {"exFAT", [](MemoryByteMedium& m) { Put(m, 0, "\xEB\x76\x90" "EXFAT   "); Put(m, 510, "\x55\xAA"); }, "exFAT",
       ForeignFormat::Kind::FileSystem},
      {"NTFS", [](MemoryByteMedium& m) { Put(m, 0, "\xEB\x52\x90" "NTFS    "); Put(m, 510, "\x55\xAA"); }, "NTFS",
       ForeignFormat::Kind::FileSystem},
      {"ext2", [](MemoryByteMedium& m) { Put16(m, 1024 + 56, 0xEF53); }, "ext2", ForeignFormat::Kind::FileSystem},
      {"ext3: a journal", [](MemoryByteMedium& m) { Put16(m, 1024 + 56, 0xEF53); Put32(m, 1024 + 92, 0x4); }, "ext3",
       ForeignFormat::Kind::FileSystem},
      {"ext4: extents", [](MemoryByteMedium& m) { Put16(m, 1024 + 56, 0xEF53); Put32(m, 1024 + 96, 0x40); }, "ext4",
       ForeignFormat::Kind::FileSystem},
      {"ISO 9660", [](MemoryByteMedium& m) { Put(m, 0x8000, "\x01" "CD001"); }, "ISO 9660",
       ForeignFormat::Kind::FileSystem},
      {"MBR, one partition", [](MemoryByteMedium& m) { MbrEntry(m, 0, 0x0C); }, "MBR",
       ForeignFormat::Kind::PartitionTable},
      {"GPT behind its protective MBR", [](MemoryByteMedium& m) { MbrEntry(m, 0, '\xEE'); Put(m, 512, "EFI PART"); },
       "GPT", ForeignFormat::Kind::PartitionTable},
      {"GPT on 4096-byte sectors", [](MemoryByteMedium& m) { MbrEntry(m, 0, '\xEE'); Put(m, 4096, "EFI PART"); },
       "GPT", ForeignFormat::Kind::PartitionTable},
      // What must not be taken for one.
      {"zeros", [](MemoryByteMedium&) {}, nullptr, {}},
      {"a boot signature and no table", [](MemoryByteMedium& m) { Put(m, 510, "\x55\xAA"); }, nullptr, {}},
      {"an MBR slot with a bad boot flag", [](MemoryByteMedium& m) { MbrEntry(m, 0, 0x0C); Put(m, 446, "\x12"); },
       nullptr, {}},
      {"a FAT sector count of 3 bytes a sector",
       [](MemoryByteMedium& m) { FatBootSector(m, 4, 64, 512, 65536); Put16(m, 11, 3); }, nullptr, {}},
      {"text", [](MemoryByteMedium& m) { Put(m, 0, std::string(1024, 'a')); }, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteMedium medium(4 * kMiB);
    c.make(medium);
    const std::optional<ForeignFormat> found = RecogniseForeignSignature(medium);
    if (c.type == nullptr) {
      EXPECT_FALSE(found.has_value()) << found->type;
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->type, c.type);
    EXPECT_EQ(found->kind, c.kind);
  }
  MemoryByteMedium tiny(100);  // shorter than a sector: nothing to read, nothing named
  EXPECT_FALSE(RecogniseForeignSignature(tiny).has_value());
}

// The order of the identification: FATX at the start wins, then qcow2, a
// console disk, ZIP and the foreign signatures, then the scan.
TEST(MediumContents, IdentifiesEachKind) {
  const struct {
    const char* name;
    std::uint64_t bytes;
    void (*make)(MemoryByteMedium&);
    MediumKind kind;
  } cases[] = {
      {"nothing", 0, [](MemoryByteMedium&) {}, MediumKind::Empty},
      {"zeros", 8 * kMiB, [](MemoryByteMedium&) {}, MediumKind::Zeros},
      {"a blank unit", 8 * kMiB, [](MemoryByteMedium& m) { ASSERT_TRUE(FormatFatx(m).ok()); }, MediumKind::BlankUnit},
      {"a FATX signature and nothing else", 8 * kMiB, [](MemoryByteMedium& m) { Put(m, 0, "FATX"); },
       MediumKind::DamagedUnit},
      {"qcow2", 8 * kMiB, [](MemoryByteMedium& m) { Put(m, 0, "QFI\xFB"); }, MediumKind::Qcow2},
      {"ZIP", 8 * kMiB, [](MemoryByteMedium& m) { Put(m, 0, "PK\x03\x04"); }, MediumKind::Zip},
      {"an empty ZIP", 22, [](MemoryByteMedium& m) { Put(m, 0, "PK\x05\x06"); }, MediumKind::Zip},
      {"NTFS", 8 * kMiB, [](MemoryByteMedium& m) { Put(m, 3, "NTFS    "); }, MediumKind::Foreign},
      {"one byte at the end", 8 * kMiB, [](MemoryByteMedium& m) { Put(m, 8 * kMiB - 1, "x"); }, MediumKind::OtherData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteMedium medium(c.bytes);
    c.make(medium);
    const MediumContents contents = IdentifyContents(medium);
    ASSERT_TRUE(contents.outcome.ok());
    EXPECT_EQ(contents.kind, c.kind);
    EXPECT_EQ(contents.mediumBytes, c.bytes);
  }
}

// A console disk is what the disk engine finds one (ReadConsoleDisk): a FATX
// header on a partition of its map that lies wholly on the medium, the
// PARTINFO table's or the retail map's, any one of them.
TEST(MediumContents, AConsoleDiskIsWhatTheDiskEngineFindsOne) {
  constexpr std::uint64_t kRetail = 8004132864;  // where E: ends
  constexpr std::uint64_t kE = 0xABE80000;
  constexpr std::uint64_t kX = 0x80000;
  // Sector 0 with a PARTINFO table whose entry 0 (E:) starts at LBA 0x400 and holds 0x4000 sectors.
  std::string partInfo = "****PARTINFO****" + std::string(32, '\0') + "XBOX DATA       ";
  partInfo += std::string("\x00\x00\x00\x80\x00\x04\x00\x00\x00\x40\x00\x00", 12);
  const struct {
    const char* name;
    std::uint64_t bytes;
    std::vector<SparseDisk::Placed> placed;
    MediumKind kind;
  } cases[] = {
      {"a retail disk's E:", kRetail, {{kE, "FATX"}}, MediumKind::ConsoleDisk},
      {"only X: has a header (E:'s damaged)", kRetail, {{kX, "FATX"}}, MediumKind::ConsoleDisk},
      {"a dump cut short inside E:, X: whole", 3u << 30, {{kX, "FATX"}}, MediumKind::ConsoleDisk},
      {"FATX where X: starts, on a medium that ends before X: does", 16 * kMiB, {{kX, "FATX"}},
       MediumKind::OtherData},
      {"FATX where E: starts, on a medium 4 MB short of E:'s end", 8'000'000'000, {{kE, "FATX"}},
       MediumKind::OtherData},
      {"a PARTINFO table naming E:, with its header", 16 * kMiB, {{0, partInfo}, {0x400 * 512, "FATX"}},
       MediumKind::ConsoleDisk},
      {"a PARTINFO table whose partitions carry no header", 16 * kMiB, {{0, partInfo}}, MediumKind::OtherData},
      {"a PARTINFO table's signature, no entry", 16 * kMiB, {{0, "****PARTINFO****"}}, MediumKind::OtherData},
      {"the retail map's E: on a disk with a PARTINFO table elsewhere", kRetail, {{0, partInfo}, {kE, "FATX"}},
       MediumKind::OtherData},
      {"a qcow2 file with FATX at X:'s offset", kRetail, {{0, "QFI\xFB"}, {kX, "FATX"}}, MediumKind::Qcow2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SparseDisk disk(c.bytes, c.placed);
    ContentsProbes probes;
    probes.storedRanges = [&disk] { return std::optional(disk.Stored()); };
    const MediumContents contents = IdentifyContents(disk, probes);
    ASSERT_TRUE(contents.outcome.ok());
    EXPECT_EQ(contents.kind, c.kind);
  }
}

TEST(MediumContents, CountsWhatAUnitHolds) {
  MemoryByteMedium medium(8 * kMiB);
  ASSERT_TRUE(FormatFatx(medium).ok());
  {
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    for (const char* folder : {"/4d530004", "/4d530004/S1", "/4d530004/S2", "/4d530005", "/notes"}) {
      ASSERT_TRUE(volume.MakeFolder(folder, {}).ok()) << folder;
    }
  }
  MediumContents contents = IdentifyContents(medium);
  EXPECT_EQ(contents.kind, MediumKind::Unit);
  EXPECT_TRUE(contents.listed);
  EXPECT_EQ(contents.games, 2u);
  EXPECT_EQ(contents.saves, 2u);
  EXPECT_EQ(contents.otherEntries, 1u);
  EXPECT_EQ(contents.folders, 5u);

  // Entry 0 of the table changed: damage, and what the walk reached still counted.
  Put(medium, 4096, std::string(2, '\0'));
  contents = IdentifyContents(medium);
  EXPECT_EQ(contents.kind, MediumKind::DamagedUnit);
  EXPECT_EQ(contents.damage, 1u);
  EXPECT_EQ(contents.folders, 5u);
  EXPECT_TRUE(contents.listed);
  EXPECT_EQ(contents.games, 2u);
}

// A drive is read whole for its first 16 MiB, then sampled; a sparse file's
// holes are skipped and not counted as stored.
TEST(MediumContents, ScansStoredRangesAndSamplesDrives) {
  MemoryByteMedium drive(64 * kMiB);
  Put(drive, 16 * kMiB + 1, "x");  // in the first sample past the start
  ContentsProbes asDrive;
  asDrive.sampled = true;
  MediumContents contents = IdentifyContents(drive, asDrive);
  EXPECT_EQ(contents.kind, MediumKind::OtherData);
  EXPECT_FALSE(contents.wholeRead);
  EXPECT_EQ(contents.firstNonZero, 16 * kMiB);

  MemoryByteMedium missed(64 * kMiB);
  Put(missed, 16 * kMiB + 65 * 1024, "x");  // between two samples: a drive's zeros are "where read"
  contents = IdentifyContents(missed, asDrive);
  EXPECT_EQ(contents.kind, MediumKind::Zeros);
  EXPECT_FALSE(contents.wholeRead);
  contents = IdentifyContents(missed);  // the same bytes as a file: read whole
  EXPECT_EQ(contents.kind, MediumKind::OtherData);
  EXPECT_EQ(contents.firstNonZero, 16 * kMiB) << "where the 1 MiB block holding it starts";
  EXPECT_EQ(contents.storedBytes, 64 * kMiB);

  // A sparse file: only its stored ranges are read, and counted.
  ContentsProbes sparse;
  sparse.storedRanges = [] { return std::vector<StoredRange>{{40 * kMiB, 4096}}; };
  contents = IdentifyContents(missed, sparse);
  EXPECT_EQ(contents.kind, MediumKind::Zeros) << "the byte lies in what the file system calls a hole";
  EXPECT_TRUE(contents.wholeRead);
  Put(missed, 40 * kMiB + 4095, "y");
  contents = IdentifyContents(missed, sparse);
  EXPECT_EQ(contents.kind, MediumKind::OtherData);
  EXPECT_EQ(contents.storedBytes, 4096u);
}

}  // namespace
}  // namespace kallowen::testing
