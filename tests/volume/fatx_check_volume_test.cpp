// SPDX-License-Identifier: GPL-3.0-or-later
// The check on image files whose length stands for the stick's: volumes built
// by the fixture, expanded by the program's layout writer, made sparse to size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "core/capacity.h"
#include "core/fatx/geometry.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "volume/fatx_volume_check.h"

namespace kallowen {
namespace {

using testing::FatxVolumeBuilder;
using testing::ProblemKinds;
using testing::StandardVolume;
using testing::WriteMedium;
using Problems = std::vector<FatxProblem>;

// Volumes are built in memory by FatxVolumeBuilder, written to a file in a temporary directory by
// WriteMedium, which opens a gap after the head and extends the file to the medium's size, and
// then read back by CheckVolume through the system's opener. The expected numbers stand in case
// tables, mostly run once per convention. Layout and medium vary independently, so a case can pair
// a sound volume with a stick of the wrong size. The last test writes its files directly, since it
// needs ones that are no FATX volume, are cut short or do not exist.
constexpr std::uint64_t kMiB = 1 << 20;
constexpr auto k32 = StickCapacity::Mb32;
constexpr auto k64 = StickCapacity::Mb64;
constexpr auto k128 = StickCapacity::Mb128;
constexpr auto k256 = StickCapacity::Mb256;

// An empty capacity stays empty, so "no layout" equals nothing but "no layout", and a failed
// comparison prints a plain number such as 64.
std::optional<int> Mb(std::optional<StickCapacity> capacity) {
  return capacity ? std::optional<int>(Megabytes(*capacity)) : std::nullopt;
}

constexpr auto kUnit = FatxConvention::MemoryUnit;
constexpr auto kPc = FatxConvention::PcLibrary;

// Builds the volume a case writes.
using Build = std::function<FatxVolumeBuilder(FatxConvention)>;

// Has the signature of Build, so the case table can name it directly. Its 4096-byte table is the
// 32 MB volume's; bigger layouts come from the gap.
FatxVolumeBuilder Standard(FatxConvention convention) { return StandardVolume(4096, convention); }

// A fresh volume with a table of `tableBytes` and one fault in its root,
// and nothing else: a reading that misses the root loses no file.
Build FreshWith(std::uint64_t tableBytes, std::function<void(FatxVolumeBuilder&)> fault) {
  // Captured by value, since the returned function runs after the parameters are gone. A new
  // builder per call keeps the fault of one convention's run out of the next.
  return [tableBytes, fault](FatxConvention convention) {
    FatxVolumeBuilder volume(tableBytes, convention);
    fault(volume);
    return volume;
  };
}

// The 3 is the name's length, and the colon is what makes the name bad. The entry goes in raw, and
// the cases using it expect BadName and nothing else.
void BadNameInRoot(FatxVolumeBuilder& volume) { volume.AddRawEntry("/", 3, "a:b", 0, 0, 0); }

// The edit runs after the standard contents are in place, so it can look up the clusters of files
// such as /saves/two.bin and change their table entries.
Build StandardWith(std::function<void(FatxVolumeBuilder&)> edit) {
  return [edit](FatxConvention convention) {
    FatxVolumeBuilder volume = Standard(convention);
    edit(volume);
    return volume;
  };
}

// Every case runs in both conventions: the header's 4 or 32 sectors per
// cluster, a folder's unused space 0x00 or 0xFF.
TEST(FatxCheckVolume, TellsTheCasesApart) {
  const std::optional<StickCapacity> none;
  const struct {
    const char* label;
    Build build;
    std::uint64_t gapBytes;  // inserted after the head, as the layout writer expands an image
    std::uint64_t mediumBytes;
    std::optional<StickCapacity> carried, needed;
    Problems problems;
    std::uint64_t rootOffset;
  } cases[] = {
      {"32 MB layout, 32 MiB", Standard, 0, 32 * kMiB, k32, k32, {}, 8192},
      {"64 MB layout, 64 MiB", Standard, GapSize(k64), 64 * kMiB, k64, k64, {}, 12288},
      {"128 MB layout, 128 MiB", Standard, GapSize(k128), 128 * kMiB, k128, k128, {}, 20480},
      {"256 MB layout, 256 MiB", Standard, GapSize(k256), 256 * kMiB, k256, k256, {}, 36864},
      {"64 MB layout, a stick of 64,000,000 bytes", Standard, GapSize(k64), 64000000, k64, k64, {}, 12288},
      {"64 MB layout, 256 MiB", Standard, GapSize(k64), 256 * kMiB, k64, k256, {}, 12288},
      {"256 MB layout, 64 MiB", Standard, GapSize(k256), 64 * kMiB, k256, k64, {}, 36864},
      {"unexpanded 32 MB volume, 64 MiB", Standard, 0, 64 * kMiB, k32, k64, {}, 8192},
      {"64 MB layout, 300 MiB: no layout suits", Standard, GapSize(k64), 300 * kMiB, k64, none, {}, 12288},
      // The reading whose root lands in zeros or filler finds no fault, yet
      // the root is where a listing is.
      {"64 MB volume, a bad name in its root", FreshWith(8192, BadNameInRoot), 0, 64 * kMiB, k64, k64,
       {FatxProblem::BadName}, 12288},
      {"64 MB volume, a 100-byte file that owns no cluster",
       FreshWith(8192, [](FatxVolumeBuilder& v) { v.AddRawEntry("/", 5, "n.txt", 0, 0, 100); }), 0, 64 * kMiB, k64,
       k64, {FatxProblem::ChainTooShort}, 12288},
      // A layout other than the medium's is taken only where it reads without
      // a finding: a faulty one is read in the medium's own, whatever that finds.
      {"a faulty 32 MB volume in the 256 MB layout, 64 MiB: the medium's own reads clean",
       FreshWith(4096, BadNameInRoot), GapSize(k256), 64 * kMiB, k64, k64, {}, 12288},
      {"a faulty 32 MB volume, unexpanded, 64 MiB", FreshWith(4096, BadNameInRoot), 0, 64 * kMiB, k64, k64,
       {FatxProblem::LostClusters}, 12288},
      {"unexpanded, 300 entries in the root, 64 MiB",
       StandardWith([](FatxVolumeBuilder& v) {
         for (int i = 0; i < 300; ++i) v.AddFile("/file" + std::to_string(i), 0);
       }),
       0, 64 * kMiB, k32, k64, {}, 8192},
      {"chain past the last cluster",
       StandardWith([](FatxVolumeBuilder& v) {
         const auto& big = v.ClustersOf("/saves/deep/big.bin");
         v.SetEntry(big[1], 0x0900);  // 2304; the last usable cluster is 2047
         v.SetEntry(big[2], 0);
       }),
       0, 32 * kMiB, k32, k32, {FatxProblem::ChainPastLastCluster}, 8192},
      {"cross-linked cluster",
       StandardWith([](FatxVolumeBuilder& v) {
         const auto& two = v.ClustersOf("/saves/two.bin");
         v.SetEntry(two[0], v.ClustersOf("/readme.txt")[1]);
         v.SetEntry(two[1], 0);
       }),
       GapSize(k64), 64 * kMiB, k64, k64, {FatxProblem::CrossLinked}, 12288},
      {"lost cluster", StandardWith([](FatxVolumeBuilder& v) { v.SetEntry(500, 0xFFFF); }), GapSize(k128),
       128 * kMiB, k128, k128, {FatxProblem::LostClusters}, 20480},
      {"chain shorter than its file",
       StandardWith([](FatxVolumeBuilder& v) {
         const auto& big = v.ClustersOf("/saves/deep/big.bin");
         v.SetEntry(big[1], 0xFFFF);
         v.SetEntry(big[2], 0);
       }),
       0, 32 * kMiB, k32, k32, {FatxProblem::ChainTooShort}, 8192},
      {"an empty file owning a cluster: a remark",
       StandardWith([](FatxVolumeBuilder& v) {
         v.SetEntry(600, 0xFFFF);
         v.AddRawEntry("/saves", 9, "empty.sav", 0, 600, 0);
       }),
       0, 32 * kMiB, k32, k32, {FatxProblem::ChainTooLong}, 8192},
  };
  for (const auto& c : cases) {
    for (const FatxConvention convention : {kUnit, kPc}) {
      SCOPED_TRACE(std::string(c.label) + (convention == kUnit ? ", memory unit" : ", PC library"));
      testing::TempDir dir;
      WriteMedium(dir.File("stick"), c.build(convention).Bytes(), c.gapBytes, c.mediumBytes);

      const FatxCheckResult result = CheckVolume(dir.File("stick"), SystemAccess());
      ASSERT_EQ(result.outcome.status, Status::Ok);
      EXPECT_TRUE(result.signature);
      EXPECT_EQ(result.clusterReading.convention, convention);
      EXPECT_EQ(result.mediumBytes, c.mediumBytes);
      EXPECT_EQ(Mb(result.carried), Mb(c.carried));
      EXPECT_EQ(Mb(result.needed), Mb(c.needed));
      EXPECT_EQ(ProblemKinds(result), c.problems);
      EXPECT_EQ(result.Consistent(), result.damage == 0);
      EXPECT_EQ(result.Consistent(), c.problems.empty() || c.problems == Problems{FatxProblem::ChainTooLong});
      EXPECT_EQ(result.SuitsMedium(), c.carried == c.needed);
      EXPECT_EQ(result.rootOffset, c.rootOffset);
    }
  }
}

// An empty volume, then random bytes in its free clusters: the bigger
// layouts' readings put the root there, but random bytes are no listing.
TEST(FatxCheckVolume, RandomBytesInFreeClustersAreNoRoot) {
  // The fixed seed repeats the same bytes in each run of the test. The generator lives outside the
  // loops, so the six passes get different bytes.
  std::mt19937 random(11);
  for (const StickCapacity layout : {k64, k128, k256}) {
    for (const FatxConvention convention : {kUnit, kPc}) {
      SCOPED_TRACE(std::to_string(Megabytes(layout)) + (convention == kUnit ? " MB, memory unit" : " MB, PC library"));
      std::vector<std::uint8_t> bytes = FatxVolumeBuilder(4096, convention).Bytes();
      // Appended behind the volume before the gap is opened, so they move back together with its
      // clusters. The table knows nothing of them and marks their clusters free.
      for (int i = 0; i < (1 << 20); ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
      testing::TempDir dir;
      WriteMedium(dir.File("stick"), bytes, GapSize(layout), static_cast<std::uint64_t>(Megabytes(layout)) * kMiB);
      const FatxCheckResult result = CheckVolume(dir.File("stick"), SystemAccess());
      EXPECT_EQ(ProblemKinds(result), Problems{});
      EXPECT_EQ(Mb(result.carried), Megabytes(layout));
      EXPECT_TRUE(result.SuitsMedium());
    }
  }
}

// A freshly formatted unit in either convention, on the media a stick or a
// memory unit comes in, is consistent with everything but its root free.
TEST(FatxCheckVolume, FreshUnitsAreConsistentWithTheRightFreeSpace) {
  const std::optional<StickCapacity> none;
  const struct {
    const char* label;
    std::uint64_t tableBytes;  // the volume's own table
    std::uint64_t gapBytes;    // or the 32 MB volume expanded
    std::uint64_t mediumBytes;
    std::optional<StickCapacity> layout;
    // Two bytes up to 256 MB, four from 1 GiB on: there 262144 bytes of table at 4 bytes make
    // 65536 entries.
    std::uint64_t entryBytes;
    // Clusters are 16 KiB, numbered from 1 and start behind the table. For 64 MiB, 4096 clusters'
    // worth of space less 12288 bytes of header and table leaves 4095 whole ones; for 128 MiB,
    // 8192 less 1.25 leaves 8190.
    std::uint32_t lastCluster;
  } cases[] = {
      {"8 MiB, the console's memory unit", 4096, 0, 8 * kMiB, k32, 2, 511},
      {"32 MB", 4096, 0, 32 * kMiB, k32, 2, 2047},
      {"64 MB, expanded", 4096, GapSize(k64), 64 * kMiB, k64, 2, 4095},
      {"128 MB, expanded", 4096, GapSize(k128), 128 * kMiB, k128, 2, 8190},
      {"256 MB, expanded", 4096, GapSize(k256), 256 * kMiB, k256, 2, 16381},
      {"64 MB, formatted so", 8192, 0, 64 * kMiB, k64, 2, 4095},
      {"1 GiB, a 32-bit table", 262144, 0, 1024 * kMiB, none, 4, 65519},
      {"4 GiB, a 32-bit table", 1048576, 0, 4096 * kMiB, none, 4, 262079},
  };
  for (const auto& c : cases) {
    for (const FatxConvention convention : {kUnit, kPc}) {
      SCOPED_TRACE(std::string(c.label) + (convention == kUnit ? ", memory unit" : ", PC library"));
      // Checks the case itself before the medium is written: the table, whether built at full size
      // or expanded, has to be the one for the medium's size. For 64 MiB both ways give 8192.
      ASSERT_EQ(c.gapBytes == 0 ? c.tableBytes : 4096 + c.gapBytes, FatxTableBytesFor(c.mediumBytes));
      testing::TempDir dir;
      WriteMedium(dir.File("unit"), FatxVolumeBuilder(c.tableBytes, convention).Bytes(), c.gapBytes, c.mediumBytes);
      const FatxCheckResult result = CheckVolume(dir.File("unit"), SystemAccess());
      ASSERT_TRUE(result.outcome.ok());
      EXPECT_EQ(ProblemKinds(result), Problems{});
      EXPECT_TRUE(result.Consistent());
      // Holds for 1 GiB and 4 GiB as well, where no stick layout is carried: a table of the right
      // size for the medium is enough.
      EXPECT_TRUE(result.SuitsMedium());
      EXPECT_EQ(result.clusterReading.convention, convention);
      EXPECT_EQ(Mb(result.carried), Mb(c.layout));
      EXPECT_EQ(result.tableBytes, FatxTableBytesFor(c.mediumBytes));
      EXPECT_EQ(result.entryBytes, c.entryBytes);
      EXPECT_EQ(result.lastCluster, c.lastCluster);
      EXPECT_EQ(result.usedClusters, 1u);
      // The root takes one cluster, so 64 MiB leaves 4095 - 1 = 4094 free.
      EXPECT_EQ(result.freeClusters, c.lastCluster - 1u);
      EXPECT_EQ(result.files + result.folders, 0u);
    }
  }
}

// What the table of a bigger layout adds is free space, cluster for cluster:
// 2048, 6143 and 14334 clusters more than the 32 MB volume has.
TEST(FatxCheckVolume, ContentsAndFreeSpaceOfEachLayout) {
  const struct {
    StickCapacity layout;
    std::uint32_t lastCluster;
  } cases[] = {{k32, 2047}, {k64, 4095}, {k128, 8190}, {k256, 16381}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Megabytes(c.layout));
    testing::TempDir dir;
    // The same contents under each layout, so files, folders and used clusters have to stay the
    // same while the free clusters grow with the table.
    WriteMedium(dir.File("stick"), StandardVolume().Bytes(), GapSize(c.layout),
                static_cast<std::uint64_t>(Megabytes(c.layout)) * kMiB);
    const FatxCheckResult result = CheckVolume(dir.File("stick"), SystemAccess());
    ASSERT_TRUE(result.Consistent());
    EXPECT_EQ(result.files, 5u);
    EXPECT_EQ(result.folders, 2u);
    EXPECT_EQ(result.usedClusters, 11u);
    EXPECT_EQ(result.lastCluster, c.lastCluster);
    EXPECT_EQ(result.freeClusters, c.lastCluster - 11u);
    // For 256 MB, 4096 + 28672 = 32768.
    EXPECT_EQ(result.tableBytes, 4096 + GapSize(c.layout));
  }
}

// The layouts' tables and root directories sit where a fresh volume of that
// size has them, so a volume used on a bigger stick stays consistent.
TEST(FatxCheckVolume, LayoutsBuiltForTheirSizeAndEmptyVolumes) {
  const struct {
    const char* label;
    std::uint64_t tableBytes;  // the fixture's own table, written without a gap
    bool empty;
    std::uint64_t mediumBytes;
    StickCapacity carried;
    Problems problems;
  } cases[] = {
      {"files in clusters past the 32 MB table", 8192, false, 64 * kMiB, k64, {}},
      {"an empty 64 MB volume", 8192, true, 64 * kMiB, k64, {}},
      {"an empty 32 MB volume on 64 MiB", 4096, true, 64 * kMiB, k32, {}},
      {"256 MB table, an entry past the last cluster", 32768, false, 256 * kMiB, k256,
       {FatxProblem::EntryPastLastCluster}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    FatxVolumeBuilder volume = c.empty ? FatxVolumeBuilder(c.tableBytes) : StandardVolume(c.tableBytes);
    if (!c.empty) {
      // A 4096-byte table of 2-byte entries ends at cluster 2047, so a file from 3000 on can be
      // followed only by reading the bigger table in full.
      volume.AllocateFrom(3000);
      volume.AddFile("/saves/late.bin", 50000);
    }
    // A 32768-byte table has entries 0 to 16383, so its last ones have no cluster behind them.
    // This edit goes to any case that expects problems; one expecting another kind needs an edit
    // of its own.
    if (!c.problems.empty()) volume.SetEntry(16383, 0xFFFF);  // the last usable cluster is 16381
    WriteMedium(dir.File("stick"), volume.Bytes(), 0, c.mediumBytes);
    const FatxCheckResult result = CheckVolume(dir.File("stick"), SystemAccess());
    ASSERT_TRUE(result.outcome.ok());
    EXPECT_EQ(Mb(result.carried), Megabytes(c.carried));
    EXPECT_EQ(ProblemKinds(result), c.problems);
    if (!c.empty) {
      // The 50,000 bytes of late.bin take four clusters of 16,384 bytes, on top of the standard
      // volume's eleven.
      EXPECT_EQ(result.usedClusters, 11u + 4u);
    }
  }
}

TEST(FatxCheckVolume, NotFatxTooShortOrUnreadable) {
  testing::TempDir dir;
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(1 << 20);
  std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(random()); });
  noise[0] = 'X';  // whatever the seed, not the signature
  testing::WriteFileBytes(dir.File("random"), noise);
  std::vector<std::uint8_t> head = StandardVolume().Bytes();
  // Ends inside the table, which takes bytes 4096 to 8191.
  head.resize(5000);
  testing::WriteFileBytes(dir.File("short"), head);
  // Growing again fills bytes 5000 to 8191 with zeros, not with the table's own entries. The file
  // ends exactly where the root would begin.
  head.resize(8192);
  testing::WriteFileBytes(dir.File("head only"), head);
  testing::WriteFileBytes(dir.File("three bytes"), {'F', 'A', 'T'});
  testing::WriteFileBytes(dir.File("empty"), {});
  std::filesystem::create_directory(dir.path() / "folder");

  const struct {
    const char* name;
    // A readable file gets Ok whatever it holds, even nothing; the missing file and the folder are
    // what fail.
    Status status;
    bool signature;
    Problems problems;
  } cases[] = {
      {"random", Status::Ok, false, {}},
      {"three bytes", Status::Ok, false, {}},
      {"empty", Status::Ok, false, {}},
      {"short", Status::Ok, true, {FatxProblem::MediumTooShort}},
      {"head only", Status::Ok, true, {FatxProblem::MediumTooShort}},
      {"missing", Status::OpenFailed, false, {}},
      {"folder", Status::NotAByteStream, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FatxCheckResult result = CheckVolume(dir.File(c.name), SystemAccess());
    EXPECT_EQ(result.outcome.status, c.status);
    EXPECT_EQ(result.signature, c.signature);
    EXPECT_EQ(ProblemKinds(result), c.problems);
    // An empty problem list is not enough to be consistent: the random file has none, yet no tree
    // was walked in it.
    EXPECT_FALSE(result.Consistent());
    EXPECT_FALSE(result.walked);
  }
}

}  // namespace
}  // namespace kallowen
