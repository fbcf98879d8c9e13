// SPDX-License-Identifier: GPL-3.0-or-later
// A console disk: its partition map (the retail map, the PARTINFO table in
// sector 0), its recognition, a locked disk, a blank disk laid out by
// FormatConsoleDisk, the FATX engine on E:'s size, and F: with 32 and 64 KiB
// clusters, on a sparse medium in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/disk/console_disk.h"
#include "core/disk/format_disk.h"
#include "core/disk/partition_map.h"
#include "core/disk/window_medium.h"
#include "core/fatx/volume.h"
#include "core/little_endian.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::MemorySource;

// Builds disks of several sizes in memory, lays partitions and FATX volumes on them, and reads
// them back through the same calls a real disk would take. SparseMedium stands under nearly all
// the tests: the format functions write to it at disk offsets, a WindowMedium narrows it to one
// partition, and CheckFatx or FatxVolume then works on that window as if it were a whole medium.
// The expected layouts come from the constants kX to kE and from Part, which the map test and the
// format tests share. Within a test the order matters: a disk is formatted before its windows are
// checked or opened.
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kGiB = kMiB << 10;

// A medium of any size in memory: pages of 64 KiB made as they are written,
// zeros elsewhere. With `locked`, every read fails as a locked disk's does.
class SparseMedium final : public ByteMedium {
 public:
  // Only the size is stored, so a disk of many gigabytes costs nothing until it is written to.
  explicit SparseMedium(std::uint64_t size) : size_(size) {}
  bool locked = false;

  std::uint64_t SizeBytes() const override { return size_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // EIO is what marks this failure as a lock. The range failure below carries no OS error, so
    // the two can be told apart.
    if (locked) return Outcome::Failure(Status::ReadFailed, "disk", EIO);
    // The offset is compared first, because size_ - offset would wrap around for an offset past
    // the end. An empty read at exactly size_ passes.
    if (offset > size_ || into.size() > size_ - offset) return Outcome::Failure(Status::ReadFailed, "disk");
    for (std::size_t done = 0; done < into.size();) {
      const std::uint64_t at = offset + done;
      const std::size_t inPage = static_cast<std::size_t>(at % kPage);
      // A piece stops at the page's end or at the request's, whichever comes first: 10 bytes at
      // offset 65530 are read as 6 from page 0 and 4 from page 1.
      const std::size_t piece = std::min(into.size() - done, static_cast<std::size_t>(kPage) - inPage);
      // find, not operator[], so that reading an unwritten page does not create it; PagesHeld
      // would otherwise grow with reads.
      const auto page = pages_.find(at / kPage);
      if (page == pages_.end()) {
        std::memset(into.data() + done, 0, piece);
      } else {
        std::memcpy(into.data() + done, page->second.data() + inPage, piece);
      }
      done += piece;
    }
    return Outcome::Success();
  }
  // Writes do not look at `locked`; only reads fail on a locked medium. The range is checked
  // before the first byte is stored, so a refused write leaves no page behind.
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset > size_ || bytes.size() > size_ - offset) return Outcome::Failure(Status::WriteFailed, "disk");
    for (std::size_t done = 0; done < bytes.size();) {
      const std::uint64_t at = offset + done;
      const std::size_t inPage = static_cast<std::size_t>(at % kPage);
      const std::size_t piece = std::min(bytes.size() - done, static_cast<std::size_t>(kPage) - inPage);
      std::vector<std::uint8_t>& page = pages_[at / kPage];
      // A page just made by operator[] is empty and grows to 64 KiB of zeros here. For a page
      // already held the resize changes nothing, so its earlier bytes stay.
      page.resize(kPage);
      std::memcpy(page.data() + inPage, bytes.data() + done, piece);
      done += piece;
    }
    return Outcome::Success();
  }
  Outcome Flush() override { return Outcome::Success(); }
  // Counts pages touched by writes, each once, even if only zeros were written. Tests use it to
  // bound how much a format wrote, or to show that a refused one made no new pages.
  std::size_t PagesHeld() const { return pages_.size(); }

 private:
  static constexpr std::uint64_t kPage = 65536;
  std::uint64_t size_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> pages_;
};

// The part of a DiskPartition that the layout tables compare. The role is left out, since it
// follows from the letter and is compared separately through RoleOf.
struct Part {
  char letter;
  std::uint64_t offset;
  std::uint64_t size;
  bool operator==(const Part&) const = default;
};

// Keeps the order of the partitions, so a comparison with an expected list also fixes the order.
std::vector<Part> PartsOf(const std::vector<DiskPartition>& partitions) {
  std::vector<Part> parts;
  for (const DiskPartition& p : partitions) parts.push_back({p.letter, p.offsetBytes, p.sizeBytes});
  return parts;
}

// Sector 0 holding a PARTINFO table with these entries (index, flags, start LBA, sectors).
struct PartInfoEntry {
  std::size_t index;
  std::uint32_t flags;
  std::uint32_t startLba;
  std::uint32_t sectors;
};
// Slots that are not named in `entries` stay zero, so their flags are 0 and they count as unused.
// Each index must leave its entry inside the one sector, as nothing here checks it.
std::vector<std::uint8_t> PartInfoSector(const std::vector<PartInfoEntry>& entries) {
  std::vector<std::uint8_t> sector(kDiskSectorBytes, 0);
  std::memcpy(sector.data(), kPartInfoSignature.data(), kPartInfoSignature.size());
  for (const PartInfoEntry& e : entries) {
    std::uint8_t* at = sector.data() + kPartInfoFirstEntry + e.index * kPartInfoEntryBytes;
    // The name fills its 16 bytes exactly, two trailing spaces included, and the string's
    // terminating zero is not copied. The three 32-bit fields follow straight after it.
    std::memcpy(at, "XBOX PARTITION  ", 16);
    WriteLe32(at + 16, e.flags);
    WriteLe32(at + 20, e.startLba);
    WriteLe32(at + 24, e.sectors);
  }
  return sector;
}

// The five fixed partitions lie end to end: X: ends at 0x80000 + 0x2EE00000 = 0x2EE80000, where Y:
// starts, and so on up to E:. E: ends at 0xABE80000 + 0x9896B0 * 512 = 8004132864 (0x1DD156000),
// which is both the retail disk's size and the start of F:.
constexpr Part kX{'X', 0x80000, 0x2EE00000};
constexpr Part kY{'Y', 0x2EE80000, 0x2EE00000};
constexpr Part kZ{'Z', 0x5DC80000, 0x2EE00000};
constexpr Part kC{'C', 0x8CA80000, 0x1F400000};
constexpr Part kE{'E', 0xABE80000, 0x9896B0ull * 512};

TEST(ConsoleDiskTest, PartitionMapAndPartInfoTable) {
  // Byte 137438952960, where F: must stop and G: begins on a disk that reaches past it.
  const std::uint64_t gStart = 0x0FFFFFFFull * 512;
  // The table is otherwise usable, with one entry in use that fits the disk. Only the altered
  // signature byte can make the reader fall back to the retail map.
  std::vector<std::uint8_t> badSignature = PartInfoSector({{0, kPartInfoInUse, 100, 1000}});
  badSignature[4] = 'p';
  struct Case {
    const char* what;
    std::uint64_t diskBytes;
    std::vector<std::uint8_t> sector0;
    std::vector<Part> expected;
  };
  // In the PARTINFO case the letter comes from the entry's index (0 is E:, 1 is C:, 6 is G:) and
  // the result follows the table's order. Entry 2 lacks the in-use flag, entry 3 has no sectors,
  // and entry 5 starts at 0xEE8AB0 * 512 = 8004132864, exactly the disk's end. Entry 6 has bit 0
  // set beside the in-use flag and is still accepted.
  const Case cases[] = {
      {"retail 8 GB: E: ends where the disk does", 8004132864, {}, {kX, kY, kZ, kC, kE}},
      {"a bigger disk: F: over the rest", 8004132864 + kGiB, {}, {kX, kY, kZ, kC, kE, {'F', 0x1DD156000, kGiB}}},
      {"past 137 GB: F: ends at LBA 0x0FFFFFFF, G: takes the rest",
       200 * 1000 * kMiB,
       {},
       {kX, kY, kZ, kC, kE, {'F', 0x1DD156000, gStart - 0x1DD156000}, {'G', gStart, 200 * 1000 * kMiB - gStart}}},
      {"cut short inside E:: E: is left out", 4 * kGiB, {}, {kX, kY, kZ, kC}},
      {"one byte short of E:", 8004132864 - 1, {}, {kX, kY, kZ, kC}},
      {"smaller than X:", 100 * kMiB, {}, {}},
      {"PARTINFO overrides the map; unused, empty and past-the-end entries left out",
       8004132864,
       PartInfoSector({{0, kPartInfoInUse, 0x55F400, 0x9896B0},
                       {1, kPartInfoInUse, 0x465400, 0xFA000},
                       {2, 0, 0x400, 0x177000},
                       {3, kPartInfoInUse, 0x400, 0},
                       {5, kPartInfoInUse, 0xEE8AB0, 0x1000},
                       {6, kPartInfoInUse | 1, 0x400, 0x1000}}),
       {{'E', 0x55F400ull * 512, 0x9896B0ull * 512}, {'C', 0x465400ull * 512, 0xFA000ull * 512}, {'G', 0x80000, 0x200000}}},
      {"PARTINFO with one byte of its signature changed: the retail map", 8004132864, badSignature,
       {kX, kY, kZ, kC, kE}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> sector0 = c.sector0;
    // Cases without a table have an empty vector, which becomes a sector of zeros here. It carries
    // no signature, so ReadPartInfo gives no value and the retail map is used.
    sector0.resize(kDiskSectorBytes);
    const std::vector<DiskPartition> partitions =
        ReadPartInfo(sector0, c.diskBytes).value_or(RetailPartitions(c.diskBytes));
    EXPECT_EQ(PartsOf(partitions), c.expected) << c.what;
    for (const DiskPartition& p : partitions) EXPECT_EQ(p.role, RoleOf(p.letter)) << c.what;
  }
  EXPECT_EQ(RoleOf('X'), PartitionRole::GameCache);
  EXPECT_EQ(RoleOf('C'), PartitionRole::System);
  EXPECT_EQ(RoleOf('E'), PartitionRole::Data);
  EXPECT_EQ(RoleOf('F'), PartitionRole::Extended);
}

// The two accepted forms are the same four bytes in opposite order. The third input differs from
// the first in its last byte only, so a match on the first three is not enough.
TEST(ConsoleDiskTest, RefurbSignatureIsReadBothWays) {
  const std::vector<std::uint8_t> brfr{'B', 'R', 'F', 'R'};
  const std::vector<std::uint8_t> rfrb{'R', 'F', 'R', 'B'};
  const std::vector<std::uint8_t> other{'B', 'R', 'F', 'X'};
  EXPECT_EQ(ReadRefurbSignature(brfr), RefurbSignature::Console);
  EXPECT_EQ(ReadRefurbSignature(rfrb), RefurbSignature::LittleEndian);
  EXPECT_EQ(ReadRefurbSignature(other), RefurbSignature::None);
}

// The medium is far larger than the window, so an access just past the window's end would still
// succeed underneath; the refusals must come from the window itself.
TEST(ConsoleDiskTest, WindowStaysInsideItsRange) {
  testing::MemoryByteMedium whole(64 * 1024);
  WindowMedium window(whole, 4096, 8192);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // The last place where three bytes fit: 8189 + 3 = 8192. They land at 4096 + 8189 = 12285 on the
  // whole medium.
  ASSERT_TRUE(window.WriteAt(8189, bytes).ok());
  EXPECT_EQ(whole.Bytes()[4096 + 8189], 1);
  // One byte further the end would be 8193, and the write is refused whole, not shortened. The
  // count of writes at the end shows that it never reached the medium.
  EXPECT_EQ(window.WriteAt(8190, bytes).status, Status::WriteFailed);
  std::vector<std::uint8_t> into(2);
  EXPECT_EQ(window.ReadAt(8191, into).status, Status::ReadFailed);
  EXPECT_EQ(window.ReadAt(std::uint64_t{1} << 63, into).status, Status::ReadFailed);
  EXPECT_EQ(whole.Writes(), 1u);
}

// Each test gets a fixture of its own, so the disk starts out as zeros every time.
class BlankDisk : public ::testing::Test {
 protected:
  // A disk 64 MiB past retail: F: is small, formatted with the rest.
  SparseMedium disk{8004132864 + 64 * kMiB};
};

TEST_F(BlankDisk, FormatLaysOutEveryPartitionAndTheCheckFindsEachConsistent) {
  // The config area as a console leaves it: refurb sector and settings.
  std::vector<std::uint8_t> config(kConfigAreaBytes);
  // A changing pattern instead of zeros, so that a format clearing or shifting the area would show
  // in the comparison below. The refurb signature is laid over it afterwards, or the loop would
  // overwrite it.
  for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::memcpy(config.data() + kRefurbOffset, "BRFR", 4);
  ASSERT_TRUE(disk.WriteAt(0, config).ok());

  std::vector<DiskPartition> formatted;
  ASSERT_TRUE(FormatConsoleDisk(disk, formatted).ok());
  EXPECT_EQ(PartsOf(formatted), (std::vector<Part>{kX, kY, kZ, kC, kE, {'F', 0x1DD156000, 64 * kMiB}}));

  std::vector<std::uint8_t> after(kConfigAreaBytes);
  ASSERT_TRUE(disk.ReadAt(0, after).ok());
  EXPECT_TRUE(after == config) << "the config area was rewritten";

  const ConsoleDisk read = ReadConsoleDisk(disk);
  ASSERT_TRUE(read.outcome.ok());
  EXPECT_TRUE(read.isConsoleDisk);
  EXPECT_FALSE(read.partInfo);
  EXPECT_EQ(read.refurb, RefurbSignature::Console);
  // One flag per partition, in the map's order: X:, Y:, Z:, C:, E:, F:.
  EXPECT_EQ(read.fatxHeader, std::vector<bool>(6, true));
  for (const DiskPartition& p : read.partitions) {
    WindowMedium window(disk, p.offsetBytes, p.sizeBytes);
    const FatxCheckResult check = CheckFatx(window, kPartitionCheck);
    EXPECT_TRUE(check.Consistent() && check.SuitsMedium()) << p.letter;
    EXPECT_EQ(check.header.sectorsPerCluster, kPcLibrarySectorsPerCluster) << p.letter;
    EXPECT_EQ(check.clusterReading.convention, FatxConvention::PcLibrary) << p.letter;
    // The width of a table entry follows the number of clusters: X: has 0x2EE00000 / 16384 = 48000
    // and manages with 16 bits, while E: has more than 16 bits can number.
    EXPECT_EQ(check.entryBytes, p.letter == 'E' ? 4u : 2u) << p.letter;
    EXPECT_EQ(check.tableBytes, FatxTableBytesFor(p.sizeBytes)) << p.letter;
  }
  // E: is 312,501 clusters of 16 KiB: the table of 32-bit entries its own size needs.
  WindowMedium e(disk, kE.offset, kE.size);
  const FatxCheckResult check = CheckFatx(e, kPartitionCheck);
  // 312501 entries of 4 bytes are 1250004 bytes, rounded up to whole 4096-byte blocks: 306 * 4096
  // = 1253376.
  EXPECT_EQ(check.tableBytes, 1253376u);
  // The 4096 bytes before the table and the table itself are taken off first, and a partial
  // cluster at the end is dropped: the quotient is 312424.75, so the last cluster is 312424.
  EXPECT_EQ(check.lastCluster, (kE.size - 4096 - 1253376) / 16384);
  EXPECT_LT(disk.PagesHeld() * 65536, 8 * kMiB) << "formatting wrote more than heads and tables";
}

TEST_F(BlankDisk, TheVolumeOnEWorksAsOnAUnitAndPathsCanStartAtUdata) {
  std::vector<DiskPartition> formatted;
  ASSERT_TRUE(FormatConsoleDisk(disk, formatted).ok());
  WindowMedium e(disk, kE.offset, kE.size);
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(e, FatxVolume::Mode::Change, kPartitionCheck).ok());
  EXPECT_EQ(volume.Geometry().entryBytes, 4u);
  const FatxTimes times{};
  ASSERT_TRUE(volume.MakeFolder("/UDATA", times).ok());
  ASSERT_TRUE(volume.MakeFolder("/TDATA", times).ok());
  // From here on this volume's paths start inside UDATA. Both folders are made before, while "/"
  // still means the root of E:.
  ASSERT_TRUE(volume.EnterFolder("/UDATA").ok());
  ASSERT_TRUE(volume.MakeFolder("/4d530004", times).ok());
  MemorySource content(std::vector<std::uint8_t>(40000, 9));
  ASSERT_TRUE(volume.PutFile("/4d530004/save.dat", content, {}, false).ok());
  std::vector<FatxEntry> listed;
  ASSERT_TRUE(volume.List("/", listed).ok());
  // Only the save's folder is listed. Seeing UDATA and TDATA instead would mean that "/" still led
  // to the root.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "4d530004");

  // A repair walks the whole volume: TDATA is reached, nothing freed.
  FatxVolume repairer;
  ASSERT_TRUE(repairer.Open(e, FatxVolume::Mode::Repair, kPartitionCheck).ok());
  // Entering a folder must not narrow the repair. If the walk began at UDATA, the cluster of TDATA
  // would look unreached and be freed as lost.
  ASSERT_TRUE(repairer.EnterFolder("/UDATA").ok());
  FatxRepairResult repaired;
  ASSERT_TRUE(repairer.Repair(repaired).ok());
  EXPECT_EQ(repaired.lostFreed, 0u);

  const FatxCheckResult check = CheckFatx(e, kPartitionCheck);
  EXPECT_TRUE(check.Consistent());
  // UDATA, TDATA and 4d530004; the root is not counted.
  EXPECT_EQ(check.folders, 3u);
  EXPECT_EQ(check.files, 1u);
  EXPECT_EQ(ReadConsoleDisk(disk).partitions.size(), 6u);
}

TEST(ConsoleDiskTest, RecognitionAndALockedDisk) {
  // A memory unit's volume starts at byte 0: never a console disk, whatever its size.
  SparseMedium unit(16 * kGiB);
  ASSERT_TRUE(FormatFatx(unit).ok());
  EXPECT_FALSE(ReadConsoleDisk(unit).isConsoleDisk);
  // A blank disk's size without any FATX header: no console disk either (yet).
  SparseMedium blank(8004132864);
  const ConsoleDisk none = ReadConsoleDisk(blank);
  EXPECT_TRUE(none.outcome.ok());
  EXPECT_FALSE(none.isConsoleDisk);
  // One partition with a header is enough.
  SparseMedium one(8004132864);
  ASSERT_TRUE(FormatPartition(one, {'E', PartitionRole::Data, kE.offset, kE.size}).ok());
  const ConsoleDisk found = ReadConsoleDisk(one);
  EXPECT_TRUE(found.isConsoleDisk);
  // Five flags and no sixth, because a disk of exactly the retail size ends with E: and has no F:.
  EXPECT_EQ(found.fatxHeader, (std::vector<bool>{false, false, false, false, true}));

  // The same disk that was just recognised. With its reads failing no header can be seen, so it is
  // reported as locked and no longer as a console disk.
  one.locked = true;
  const ConsoleDisk locked = ReadConsoleDisk(one);
  EXPECT_TRUE(locked.locked);
  EXPECT_FALSE(locked.isConsoleDisk);
  // A small medium whose reads fail is broken, not locked.
  SparseMedium small(64 * kMiB);
  small.locked = true;
  const ConsoleDisk broken = ReadConsoleDisk(small);
  EXPECT_FALSE(broken.locked);
  EXPECT_EQ(broken.outcome.status, Status::ReadFailed);
  // Both outcomes have the status ReadFailed; the OS error alone decides, and a lack of permission
  // (EACCES) is not a lock.
  EXPECT_TRUE(IsLockedRead(Outcome::Failure(Status::ReadFailed, "x", EIO)));
  EXPECT_FALSE(IsLockedRead(Outcome::Failure(Status::ReadFailed, "x", EACCES)));
}

// At 4 GiB the disk ends inside E:, which begins at 0xABE80000. X:, Y:, Z: and C: would fit, yet
// no page is held afterwards, so the refusal comes before the first of them is written.
TEST(ConsoleDiskTest, AHardDiskLayoutNeedsAWholeE) {
  SparseMedium small(4 * kGiB);
  std::vector<DiskPartition> formatted;
  EXPECT_EQ(FormatConsoleDisk(small, formatted).status, Status::BadMediumSize);
  EXPECT_TRUE(formatted.empty());
  EXPECT_EQ(small.PagesHeld(), 0u);
}

// F: (and G:) may have 32 or 64 KiB clusters: a partition's check takes the
// header's size, a stick's never does, and every offset follows it. Each case
// differs from a 16 KiB reading in its table, its last cluster or both.
TEST(ConsoleDiskTest, AnExtendedPartitionIsReadAndChangedInTheClustersItsHeaderGives) {
  struct Case {
    const char* what;
    std::uint64_t fBytes;
    std::uint64_t clusterBytes;
    std::uint64_t tableBytes;
    std::uint64_t entryBytes;
  };
  const Case cases[] = {
      {"32 KiB, 64 MiB: 2048 clusters", 64 * kMiB, 32768, 4096, 2},
      {"64 KiB, 64 MiB: 1024 clusters", 64 * kMiB, 65536, 4096, 2},
      {"32 KiB, 3 GiB: 98304 clusters, 32-bit entries", 3 * kGiB, 32768, 393216, 4},
      {"64 KiB, 3 GiB: 49152 clusters, 16-bit entries (16 KiB ones would need 32-bit)", 3 * kGiB, 65536, 98304, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SparseMedium disk(kRetailDiskBytes + c.fBytes);
    std::vector<DiskPartition> formatted;
    ASSERT_TRUE(FormatConsoleDisk(disk, formatted).ok());
    // F: is the last partition because these disks end long before the point where G: would begin.
    // Its size is exactly fBytes, as the disk is the retail size plus that.
    const DiskPartition f = formatted.back();
    ASSERT_EQ(f.letter, 'F');
    // Replaces the 16 KiB volume that FormatConsoleDisk has just put on F:.
    ASSERT_TRUE(FormatPartition(disk, f, c.clusterBytes).ok());
    EXPECT_TRUE(ReadConsoleDisk(disk).isConsoleDisk);
    WindowMedium window(disk, f.offsetBytes, f.sizeBytes);

    // Without kPartitionCheck the sizes allowed on a stick apply: the header's 64 or 128 sectors
    // per cluster are a finding, and the walk is not begun.
    const FatxCheckResult asStick = CheckFatx(window);
    EXPECT_FALSE(asStick.walked);
    ASSERT_FALSE(asStick.findings.empty());
    EXPECT_EQ(asStick.findings[0].problem, FatxProblem::NotStickClusters);

    const FatxCheckResult blank = CheckFatx(window, kPartitionCheck);
    EXPECT_TRUE(blank.Consistent() && blank.SuitsMedium());
    EXPECT_EQ(blank.header.sectorsPerCluster, c.clusterBytes / 512);
    EXPECT_EQ(blank.clusterReading.convention, FatxConvention::PcLibrary);
    EXPECT_EQ(blank.clusterBytes, c.clusterBytes);
    // Clusters times entry width, rounded up to 4096 bytes: 1024 * 2 = 2048 becomes 4096 for 64
    // KiB on 64 MiB, while 98304 * 4 = 393216 is already a multiple.
    EXPECT_EQ(blank.tableBytes, c.tableBytes);
    EXPECT_EQ(blank.entryBytes, c.entryBytes);
    // For 32 KiB on 64 MiB: (67108864 - 4096 - 4096) / 32768 = 2047.75, so the last cluster is
    // 2047.
    EXPECT_EQ(blank.lastCluster, (c.fBytes - 4096 - c.tableBytes) / c.clusterBytes);

    // Two full clusters and 100 bytes, so the file takes three and the last is only partly used.
    const std::vector<std::uint8_t> content = testing::PatternBytes(static_cast<std::size_t>(2 * c.clusterBytes + 100), 5);
    // Declared outside the block so that the file's first cluster is still known once the volume
    // object is gone.
    FatxEntry entry;
    {
      FatxVolume volume;
      ASSERT_TRUE(volume.Open(window, FatxVolume::Mode::Change, kPartitionCheck).ok());
      EXPECT_EQ(volume.Geometry().clusterBytes, c.clusterBytes);
      ASSERT_TRUE(volume.MakeFolder("/games", {}).ok());
      MemorySource source(content);
      ASSERT_TRUE(volume.PutFile("/games/big.bin", source, {}, false).ok());
      testing::MemorySink read;
      ASSERT_TRUE(volume.ReadFile("/games/big.bin", read).ok());
      EXPECT_TRUE(read.bytes == content);
      std::vector<std::uint8_t> across(20);
      std::uint64_t got = 0;
      // Starts 10 bytes before the end of the first cluster and asks for 20, so the read has to
      // follow the chain into the second. A wrong cluster size would break the second half.
      ASSERT_TRUE(volume.ReadFileAt("/games/big.bin", c.clusterBytes - 10, across, got).ok());
      EXPECT_EQ(got, 20u);
      EXPECT_TRUE(std::equal(across.begin(), across.end(), content.begin() + static_cast<std::ptrdiff_t>(c.clusterBytes - 10)));
      ASSERT_TRUE(volume.Stat("/games/big.bin", entry).ok());
    }
    // The file's first cluster lies where the header's cluster size puts it.
    std::vector<std::uint8_t> raw(64);
    // Clusters are numbered from 1, and cluster 1 begins right behind the table, hence the - 1.
    // With 32 KiB clusters and a 4096-byte table, cluster 3 would lie at 8192 + 2 * 32768 = 73728
    // in the window.
    ASSERT_TRUE(window.ReadAt(4096 + c.tableBytes + (entry.firstCluster - 1) * c.clusterBytes, raw).ok());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), content.begin()));

    const FatxCheckResult used = CheckFatx(window, kPartitionCheck);
    EXPECT_TRUE(used.Consistent());
    EXPECT_EQ(used.files, 1u);
    EXPECT_EQ(used.folders, 1u);
    EXPECT_EQ(used.usedClusters, 1u + 1u + 3u);  // the root, /games, the file's three clusters
    // The blank volume already used one cluster for its root; the folder and the file add 1 + 3.
    EXPECT_EQ(used.freeClusters, blank.freeClusters - 4);

    FatxVolume repairer;
    ASSERT_TRUE(repairer.Open(window, FatxVolume::Mode::Repair, kPartitionCheck).ok());
    FatxRepairResult repaired;
    ASSERT_TRUE(repairer.Repair(repaired).ok());
    // The sum of two unsigned counts is 0 only if both are, so the repair freed neither lost
    // clusters nor surplus ones.
    EXPECT_EQ(repaired.lostFreed + repaired.surplusFreed, 0u);

    // Formatted again, F: has 16 KiB clusters and nothing of the old volume.
    ASSERT_TRUE(FormatPartition(disk, f).ok());
    const FatxCheckResult again = CheckFatx(window, kPartitionCheck);
    EXPECT_TRUE(again.Consistent());
    EXPECT_EQ(again.clusterBytes, kStickClusterBytes);
    EXPECT_EQ(again.files + again.folders, 0u);
  }
}

TEST(ConsoleDiskTest, BiggerClustersOnlyOnExtendedPartitionsAndTheRootStillHolds4096Entries) {
  SparseMedium disk(kRetailDiskBytes + 64 * kMiB);
  std::vector<DiskPartition> formatted;
  ASSERT_TRUE(FormatConsoleDisk(disk, formatted).ok());
  // Taken after the first format, which has already made pages; the refused calls below must not
  // add to them.
  const std::size_t pages = disk.PagesHeld();
  const DiskPartition e{'E', PartitionRole::Data, kE.offset, kE.size};
  // E: is refused a size that F: accepts, so the partition decides here. The two calls after it
  // use F: itself, with one size below the allowed range and one above it.
  EXPECT_EQ(FormatPartition(disk, e, 32768).status, Status::BadMediumSize);
  EXPECT_EQ(FormatPartition(disk, formatted.back(), 8192).status, Status::BadMediumSize);
  EXPECT_EQ(FormatPartition(disk, formatted.back(), 131072).status, Status::BadMediumSize);
  EXPECT_EQ(disk.PagesHeld(), pages) << "a refused format wrote";

  // A root of 64 KiB clusters holds 1024 entries each: 4096 entries fill four, and no more fit.
  ASSERT_TRUE(FormatPartition(disk, formatted.back(), 65536).ok());
  WindowMedium f(disk, formatted.back().offsetBytes, formatted.back().sizeBytes);
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(f, FatxVolume::Mode::Change, kPartitionCheck).ok());
  std::vector<FatxNewEntry> batch;
  for (int i = 0; i < 4096; ++i) batch.push_back({"f" + std::to_string(i), 0, {}, false, false});
  ASSERT_TRUE(volume
                  .PutEntries("/", batch,
                              [](std::size_t, std::unique_ptr<ByteSource>& content) {
                                // Each entry gets an empty source. The files own no clusters, so
                                // the clusters counted at the end are the root's alone.
                                content = std::make_unique<MemorySource>(std::vector<std::uint8_t>{});
                                return Outcome::Success();
                              })
                  .ok());
  // The volume has about a thousand clusters and uses four, so it is the limit on entries in a
  // folder that refuses this one, not a lack of space.
  EXPECT_EQ(volume.MakeFolder("/one-more", {}).status, Status::FolderFull);
  const FatxCheckResult check = CheckFatx(f, kPartitionCheck);
  EXPECT_TRUE(check.Consistent());
  EXPECT_EQ(check.files, 4096u);
  EXPECT_EQ(check.usedClusters, 4u);
}

}  // namespace
}  // namespace kallowen
