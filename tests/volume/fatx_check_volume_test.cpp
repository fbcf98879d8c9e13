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

constexpr std::uint64_t kMiB = 1 << 20;
constexpr auto k32 = StickCapacity::Mb32;
constexpr auto k64 = StickCapacity::Mb64;
constexpr auto k128 = StickCapacity::Mb128;
constexpr auto k256 = StickCapacity::Mb256;

// Changes the fixture (table entries, mostly) before it is written.
using Edit = std::function<void(FatxVolumeBuilder&)>;

std::optional<int> Mb(std::optional<StickCapacity> capacity) {
  return capacity ? std::optional<int>(Megabytes(*capacity)) : std::nullopt;
}

TEST(FatxCheckVolume, TellsTheCasesApart) {
  const std::optional<StickCapacity> none;
  const struct {
    const char* label;
    StickCapacity layout;  // expanded for it from a 32 MB volume
    std::uint64_t mediumBytes;
    Edit edit;
    std::optional<StickCapacity> carried, needed;
    Problems problems;
  } cases[] = {
      {"32 MB layout, 32 MiB", k32, 32 * kMiB, {}, k32, k32, {}},
      {"64 MB layout, 64 MiB", k64, 64 * kMiB, {}, k64, k64, {}},
      {"128 MB layout, 128 MiB", k128, 128 * kMiB, {}, k128, k128, {}},
      {"256 MB layout, 256 MiB", k256, 256 * kMiB, {}, k256, k256, {}},
      {"64 MB layout, a stick of 64,000,000 bytes", k64, 64000000, {}, k64, k64, {}},
      {"64 MB layout, 256 MiB", k64, 256 * kMiB, {}, k64, k256, {}},
      {"256 MB layout, 64 MiB", k256, 64 * kMiB, {}, k256, k64, {}},
      {"unexpanded 32 MB volume, 64 MiB", k32, 64 * kMiB, {}, k32, k64, {}},
      {"64 MB layout, 300 MiB: no layout suits", k64, 300 * kMiB, {}, k64, none, {}},
      {"chain past the last cluster", k32, 32 * kMiB,
       [](FatxVolumeBuilder& v) {
         const auto& big = v.ClustersOf("/saves/deep/big.bin");
         v.SetEntry(big[1], 0x0900);  // 2304; the last usable cluster is 2047
         v.SetEntry(big[2], 0);
       },
       k32, k32, {FatxProblem::ChainPastLastCluster}},
      {"cross-linked cluster", k64, 64 * kMiB,
       [](FatxVolumeBuilder& v) {
         const auto& two = v.ClustersOf("/saves/two.bin");
         v.SetEntry(two[0], static_cast<std::uint16_t>(v.ClustersOf("/readme.txt")[1]));
         v.SetEntry(two[1], 0);
       },
       k64, k64, {FatxProblem::CrossLinked}},
      {"lost cluster", k128, 128 * kMiB, [](FatxVolumeBuilder& v) { v.SetEntry(500, 0xFFFF); }, k128, k128,
       {FatxProblem::LostClusters}},
      {"chain shorter than its file", k32, 32 * kMiB,
       [](FatxVolumeBuilder& v) {
         const auto& big = v.ClustersOf("/saves/deep/big.bin");
         v.SetEntry(big[1], 0xFFFF);
         v.SetEntry(big[2], 0);
       },
       k32, k32, {FatxProblem::ChainTooShort}},
      {"chain longer than its file", k32, 32 * kMiB,
       [](FatxVolumeBuilder& v) {
         v.SetEntry(v.ClustersOf("/saves/note.txt")[0], 600);
         v.SetEntry(600, 0xFFFF);
       },
       k32, k32, {FatxProblem::ChainTooLong}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    FatxVolumeBuilder volume = StandardVolume();
    if (c.edit) c.edit(volume);
    WriteMedium(dir.File("stick"), volume.Bytes(), GapSize(c.layout), c.mediumBytes);

    const FatxCheckResult result = CheckVolume(dir.File("stick"));
    ASSERT_EQ(result.outcome.status, Status::Ok);
    EXPECT_TRUE(result.signature);
    EXPECT_EQ(result.mediumBytes, c.mediumBytes);
    EXPECT_EQ(Mb(result.carried), Mb(c.carried));
    EXPECT_EQ(Mb(result.needed), Mb(c.needed));
    EXPECT_EQ(ProblemKinds(result), c.problems);
    EXPECT_EQ(result.Consistent(), c.problems.empty());
    EXPECT_EQ(result.SuitsMedium(), c.carried == c.needed);
    EXPECT_EQ(result.rootOffset, 8192 + GapSize(c.layout));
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
    WriteMedium(dir.File("stick"), StandardVolume().Bytes(), GapSize(c.layout),
                static_cast<std::uint64_t>(Megabytes(c.layout)) * kMiB);
    const FatxCheckResult result = CheckVolume(dir.File("stick"));
    ASSERT_TRUE(result.Consistent());
    EXPECT_EQ(result.files, 5u);
    EXPECT_EQ(result.folders, 2u);
    EXPECT_EQ(result.usedClusters, 11u);
    EXPECT_EQ(result.lastCluster, c.lastCluster);
    EXPECT_EQ(result.freeClusters, c.lastCluster - 11u);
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
      volume.AllocateFrom(3000);
      volume.AddFile("/saves/late.bin", 50000);
    }
    if (!c.problems.empty()) volume.SetEntry(16383, 0xFFFF);  // the last usable cluster is 16381
    WriteMedium(dir.File("stick"), volume.Bytes(), 0, c.mediumBytes);
    const FatxCheckResult result = CheckVolume(dir.File("stick"));
    ASSERT_TRUE(result.outcome.ok());
    EXPECT_EQ(Mb(result.carried), Megabytes(c.carried));
    EXPECT_EQ(ProblemKinds(result), c.problems);
    if (!c.empty) {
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
  head.resize(5000);
  testing::WriteFileBytes(dir.File("short"), head);
  head.resize(8192);
  testing::WriteFileBytes(dir.File("head only"), head);
  testing::WriteFileBytes(dir.File("three bytes"), {'F', 'A', 'T'});
  testing::WriteFileBytes(dir.File("empty"), {});
  std::filesystem::create_directory(dir.path() / "folder");

  const struct {
    const char* name;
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
    const FatxCheckResult result = CheckVolume(dir.File(c.name));
    EXPECT_EQ(result.outcome.status, c.status);
    EXPECT_EQ(result.signature, c.signature);
    EXPECT_EQ(ProblemKinds(result), c.problems);
    EXPECT_FALSE(result.Consistent());
    EXPECT_FALSE(result.carried.has_value());
  }
}

}  // namespace
}  // namespace kallowen
