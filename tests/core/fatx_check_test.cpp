// SPDX-License-Identifier: GPL-3.0-or-later
// The check's walk on volumes in memory: names and entries, folders over
// several clusters, loops, table values, the header, failing reads. The cases
// of whole media (layouts, sizes, files on disk) are in tests/volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "core/fatx/check.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::FatxVolumeBuilder;
using testing::ProblemKinds;
using testing::PutLe32;
using testing::StandardVolume;
using Problems = std::vector<FatxProblem>;

constexpr std::uint64_t kMiB = 1 << 20;

// `bytes` from offset 0, zeros after them up to `size`: a sparse medium.
// Reads that reach `failFrom` fail, as a medium with a bad sector would.
class MemoryMedium final : public ByteSource {
 public:
  MemoryMedium(std::vector<std::uint8_t> bytes, std::uint64_t size,
               std::uint64_t failFrom = std::numeric_limits<std::uint64_t>::max())
      : bytes_(std::move(bytes)), size_(size), failFrom_(failFrom) {}

  std::uint64_t SizeBytes() const override { return size_; }

  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    EXPECT_LE(offset + into.size(), size_) << "a read past the medium's end";
    if (offset + into.size() > failFrom_) return Outcome::Failure(Status::ReadFailed, "medium", 5);
    std::fill(into.begin(), into.end(), 0);
    if (offset < bytes_.size()) {
      const std::size_t take = std::min<std::size_t>(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), take, into.begin());
    }
    return Outcome::Success();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t size_;
  std::uint64_t failFrom_;
};

// A 32 MB layout on a 32 MiB medium, the fixture's native form.
FatxCheckResult Check(const FatxVolumeBuilder& volume, const std::function<void(std::vector<std::uint8_t>&)>& patch = {}) {
  std::vector<std::uint8_t> bytes = volume.Bytes();
  if (patch) patch(bytes);
  MemoryMedium medium(std::move(bytes), 32 * kMiB);
  return CheckFatx(medium);
}

TEST(FatxCheck, StandardVolumeIsConsistentAndCountedRight) {
  const FatxCheckResult result = Check(StandardVolume());
  ASSERT_TRUE(result.outcome.ok());
  EXPECT_TRUE(result.signature);
  EXPECT_EQ(ProblemKinds(result), Problems{});
  EXPECT_TRUE(result.Consistent());
  EXPECT_TRUE(result.SuitsMedium());
  EXPECT_EQ(result.header.volumeId, 0x4B414C57u);
  EXPECT_EQ(result.header.sectorsPerCluster, 32u);
  EXPECT_EQ(result.header.rootCluster, 1u);
  EXPECT_EQ(result.clusterBytes, 16384u);
  EXPECT_EQ(result.rootOffset, 8192u);
  EXPECT_EQ(result.files, 5u);
  EXPECT_EQ(result.folders, 2u);
  EXPECT_EQ(result.usedClusters, 11u);
  EXPECT_EQ(result.lastCluster, 2047u);
  EXPECT_EQ(result.freeClusters, 2047u - 11u);
}

TEST(FatxCheck, NamesAndEntryLengths) {
  const struct {
    const char* label;
    std::uint8_t lengthByte;  // 0: the name's own length
    std::string name;
    Problems problems;
  } cases[] = {
      {"every allowed kind of character", 0, "Save 01 - (copy)_[2]{x}!#$%&'@^~.bin", {}},
      {"42 characters, the longest", 0, std::string(42, 'n'), {}},
      {"one character", 0, "a", {}},
      {"a dot", 0, ".", {FatxProblem::BadName}},
      {"two dots", 0, "..", {FatxProblem::BadName}},
      {"a slash", 0, "a/b", {FatxProblem::BadName}},
      {"a backslash", 0, "a\\b", {FatxProblem::BadName}},
      {"a colon", 0, "a:b", {FatxProblem::BadName}},
      {"a wildcard", 0, "what?", {FatxProblem::BadName}},
      {"a control character", 0, "tab\there", {FatxProblem::BadName}},
      {"the first control character", 0, "\x01", {FatxProblem::BadName}},
      {"delete, the last", 0, "a\x7F", {FatxProblem::BadName}},
      {"a zero byte inside", 0, std::string("ab\0cd", 5), {FatxProblem::BadName}},
      {"a byte above ASCII", 0, "caf\xE9", {FatxProblem::BadName}},
      {"length 43", 43, std::string(43, 'n'), {FatxProblem::BadEntryLength}},
      {"length 0xE4", 0xE4, "x", {FatxProblem::BadEntryLength}},
      // A deleted entry's other fields are leftovers and are not looked at.
      {"deleted", 0xE5, "\x01\x02 old", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FatxVolumeBuilder volume = StandardVolume();
    const std::uint8_t length = c.lengthByte != 0 ? c.lengthByte : static_cast<std::uint8_t>(c.name.size());
    // A deleted entry's leftovers point anywhere; a live one here is an empty file.
    const std::uint32_t first = length == 0xE5 ? 7 : 0;
    volume.AddRawEntry("/", length, c.name, 0, first, length == 0xE5 ? 99999 : 0);
    const FatxCheckResult result = Check(volume);
    EXPECT_EQ(ProblemKinds(result), c.problems);
    if (!c.problems.empty() && c.problems.front() == FatxProblem::BadName) {
      EXPECT_EQ(result.findings.front().path, "/" + c.name);
    }
  }
}

// FATX matches names regardless of ASCII letter case: of two such names in
// one folder a lookup finds the first only.
TEST(FatxCheck, NamesThatMatchRegardlessOfCaseInOneFolder) {
  const struct {
    const char* first;
    const char* second;
    const char* folder;  // where the second goes
    bool twice;
  } cases[] = {
      {"one.txt", "ONE.TXT", "/", true},
      {"Save", "save", "/", true},
      {"same", "same", "/", true},
      {"one.txt", "one.txd", "/", false},
      {"a[1]", "a{1}", "/", false},  // 0x5B and 0x7B differ by the case bit, yet are no letters
      {"one.txt", "ONE.TXT", "/saves", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second + " in " + c.folder);
    FatxVolumeBuilder volume = StandardVolume();
    volume.AddFile(std::string("/") + c.first, 10);
    volume.AddFile(std::string(c.folder) + (std::string(c.folder) == "/" ? "" : "/") + c.second, 0);
    const FatxCheckResult result = Check(volume);
    if (!c.twice) {
      EXPECT_EQ(ProblemKinds(result), Problems{});
      continue;
    }
    ASSERT_EQ(ProblemKinds(result), Problems{FatxProblem::SameNameTwice});
    EXPECT_EQ(result.findings.front().path, std::string("/") + c.second);
    EXPECT_EQ(result.findings.front().otherPath, std::string("/") + c.first);
    EXPECT_EQ(result.findings.front().Severity(), FatxSeverity::Damage);
  }
  // A deleted entry of the same name is no clash.
  FatxVolumeBuilder volume = StandardVolume();
  volume.AddRawEntry("/", 0xE5, "README.TXT", 0, 0, 0);
  EXPECT_EQ(ProblemKinds(Check(volume)), Problems{});
}

// An empty file that owns a cluster is a remark; one whose cluster holds a
// folder's entries is a folder that lost its folder bit, and its contents are
// no lost clusters to free.
TEST(FatxCheck, AnEmptyFileOverAFolderListingIsDamage) {
  const struct {
    const char* label;
    bool withContents;  // the folder holds a file
    bool clearBit;
    Problems problems;
  } cases[] = {
      {"a folder", true, false, {}},
      {"a folder with its bit cleared", true, true,
       {FatxProblem::ChainTooLong, FatxProblem::FolderAsFile, FatxProblem::LostClusters}},
      {"an empty folder with its bit cleared", false, true, {FatxProblem::ChainTooLong}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FatxVolumeBuilder volume(4096, FatxConvention::MemoryUnit);
    volume.AddFolder("/dir");  // the root's first entry
    if (c.withContents) volume.AddFile("/dir/inner.bin", 20000);
    const FatxCheckResult result = Check(volume, [&](std::vector<std::uint8_t>& bytes) {
      if (c.clearBit) bytes[8192 + 1] = 0;
    });
    EXPECT_EQ(ProblemKinds(result), c.problems);
    const auto found = std::find_if(result.findings.begin(), result.findings.end(),
                                    [](const FatxFinding& f) { return f.problem == FatxProblem::FolderAsFile; });
    if (found != result.findings.end()) {
      EXPECT_EQ(found->path, "/dir");
      EXPECT_EQ(found->cluster, 2u);
    }
  }
}

TEST(FatxCheck, AnEndMarkerEndsTheFolderWhateverFollows) {
  for (const std::uint8_t marker : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(marker));
    FatxVolumeBuilder volume = StandardVolume();
    volume.AddRawEntry("/", marker, "", 0, 0, 0);
    volume.AddRawEntry("/", 5, "bad/x", 0x10, 60000, 1);  // never read
    const FatxCheckResult result = Check(volume);
    EXPECT_EQ(ProblemKinds(result), Problems{});
    EXPECT_EQ(result.files, 5u);
  }
}

TEST(FatxCheck, AFolderOverTwoClustersIsReadThroughItsChain) {
  FatxVolumeBuilder volume = StandardVolume();
  volume.AddFolder("/many");
  for (int i = 0; i < 256; ++i) volume.AddFile("/many/empty" + std::to_string(i), 0);
  volume.AddFile("/readme2.txt", 1);                // a cluster between the folder's two
  volume.AddFile("/many/last.bin", 20000);           // the 257th entry: the folder's second cluster
  const std::vector<std::uint32_t> folder = volume.ClustersOf("/many");
  ASSERT_EQ(folder.size(), 2u);
  ASSERT_NE(folder[1], folder[0] + 1);

  FatxCheckResult result = Check(volume);
  EXPECT_EQ(ProblemKinds(result), Problems{});
  EXPECT_EQ(result.files, 5u + 256u + 1u + 1u);
  EXPECT_EQ(result.usedClusters, volume.UsedClusters());

  // The folder's chain cut after its first cluster: its second cluster and
  // the file listed there are reached by nothing, and are a lost folder's, not
  // what a cut change leaves.
  volume.SetEntry(folder[0], 0xFFFF);
  result = Check(volume);
  EXPECT_EQ(ProblemKinds(result), Problems{FatxProblem::LostFolder});
  EXPECT_FALSE(result.OnlyLostClusters());
  EXPECT_EQ(result.findings.front().count, 3u);  // the folder's second cluster, last.bin's two
  EXPECT_EQ(result.files, 5u + 256u + 1u);
}

TEST(FatxCheck, LoopsEndAsCrossLinks) {
  {
    SCOPED_TRACE("a folder listing its own parent");
    FatxVolumeBuilder volume = StandardVolume();
    volume.AddRawEntry("/saves/deep", 4, "back", 0x10, volume.ClustersOf("/saves").front(), 0);
    const FatxCheckResult result = Check(volume);
    ASSERT_EQ(ProblemKinds(result), Problems{FatxProblem::CrossLinked});
    EXPECT_EQ(result.findings.front().path, "/saves/deep/back");
    EXPECT_EQ(result.findings.front().otherPath, "/saves");
  }
  {
    SCOPED_TRACE("a chain that comes back to its own cluster");
    FatxVolumeBuilder volume = StandardVolume();
    const std::vector<std::uint32_t> big = volume.ClustersOf("/saves/deep/big.bin");
    volume.SetEntry(big[2], static_cast<std::uint16_t>(big[0]));
    const FatxCheckResult result = Check(volume);
    ASSERT_EQ(ProblemKinds(result), Problems{FatxProblem::CrossLinked});
    EXPECT_EQ(result.findings.front().cluster, big[0]);
    EXPECT_EQ(result.findings.front().path, "/saves/deep/big.bin");
    EXPECT_EQ(result.findings.front().otherPath, "/saves/deep/big.bin");
  }
}

TEST(FatxCheck, TableValuesInChainsAndOutside) {
  const struct {
    const char* label;
    std::uint16_t inChain;    // big.bin's middle entry; 0: left as it is
    std::uint16_t unreached;  // a free cluster's entry; 0: left free
    Problems problems;
  } cases[] = {
      {"bad cluster in a chain", 0xFFF7, 0, {FatxProblem::ChainBadEntry, FatxProblem::LostClusters}},
      {"reserved value in a chain", 0xFFF0, 0, {FatxProblem::ChainBadEntry, FatxProblem::LostClusters}},
      {"invalid value in a chain", 0xFFF3, 0, {FatxProblem::ChainBadEntry, FatxProblem::LostClusters}},
      {"media value in a chain", 0xFFF8, 0, {FatxProblem::ChainBadEntry, FatxProblem::LostClusters}},
      {"a link into the root's cluster", 1, 0, {FatxProblem::CrossLinked, FatxProblem::LostClusters}},
      {"a bad cluster nobody uses", 0, 0xFFF7, {}},
      {"an end of chain nobody reaches", 0, 0xFFFF, {FatxProblem::LostClusters}},
      {"a link nobody reaches", 0, 1, {FatxProblem::LostClusters}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FatxVolumeBuilder volume = StandardVolume();
    const std::vector<std::uint32_t> big = volume.ClustersOf("/saves/deep/big.bin");
    if (c.inChain != 0) volume.SetEntry(big[1], c.inChain);
    if (c.unreached != 0) volume.SetEntry(100, c.unreached);
    const FatxCheckResult result = Check(volume);
    EXPECT_EQ(ProblemKinds(result), c.problems);
  }

  // A chain whose next cluster is marked free: the free cluster is its last.
  FatxVolumeBuilder volume = StandardVolume();
  const std::vector<std::uint32_t> big = volume.ClustersOf("/saves/deep/big.bin");
  volume.SetEntry(big[2], 0);
  const FatxCheckResult result = Check(volume);
  ASSERT_EQ(ProblemKinds(result), Problems{FatxProblem::ChainIntoFreeCluster});
  EXPECT_EQ(result.findings.front().cluster, big[2]);
  EXPECT_EQ(result.findings.front().path, "/saves/deep/big.bin");
}

TEST(FatxCheck, HeaderFields) {
  const struct {
    const char* label;
    std::size_t offset;
    std::uint32_t value;
    Problems problems;
    bool walked;
  } cases[] = {
      {"root cluster 0", 12, 0, {FatxProblem::BadRootCluster}, false},
      {"root cluster past the last", 12, 5000, {FatxProblem::ChainPastLastCluster, FatxProblem::LostFolder}, true},
      {"media entry", 4096, 0xFFFF1234, {FatxProblem::BadMediaEntry}, true},
      {"volume id", 4, 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const FatxCheckResult result =
        Check(StandardVolume(), [&](std::vector<std::uint8_t>& bytes) { PutLe32(bytes, c.offset, c.value); });
    EXPECT_TRUE(result.signature);
    EXPECT_EQ(ProblemKinds(result), c.problems);
    EXPECT_EQ(result.walked, c.walked);
  }
}

// 4 and 32 sectors per cluster are the two ways of writing a 16 KiB cluster;
// any other value gives no cluster size to trust, and nothing is walked with it.
TEST(FatxCheck, SectorsPerClusterIsReadUnderBothConventions) {
  const struct {
    std::uint32_t sectors;
    std::optional<FatxConvention> convention;
  } cases[] = {
      {4, FatxConvention::MemoryUnit}, {32, FatxConvention::PcLibrary}, {0, std::nullopt}, {1, std::nullopt},
      {3, std::nullopt},  {8, std::nullopt},  {16, std::nullopt}, {64, std::nullopt}, {2048, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sectors);
    const FatxCheckResult result =
        Check(StandardVolume(), [&](std::vector<std::uint8_t>& bytes) { PutLe32(bytes, 8, c.sectors); });
    EXPECT_EQ(result.clusterReading.convention, c.convention);
    EXPECT_EQ(result.clusterReading.asMemoryUnitBytes, c.sectors * 4096ull);
    EXPECT_EQ(result.clusterReading.asPcLibraryBytes, c.sectors * 512ull);
    if (c.convention) {
      EXPECT_EQ(ProblemKinds(result), Problems{});
      EXPECT_EQ(result.clusterBytes, 16384u);
      EXPECT_EQ(result.files, 5u);
      EXPECT_TRUE(result.Consistent());
    } else {
      EXPECT_EQ(ProblemKinds(result), Problems{FatxProblem::NotStickClusters});
      EXPECT_EQ(result.findings.front().found, c.sectors);
      EXPECT_EQ(result.clusterBytes, 0u);
      EXPECT_FALSE(result.walked);
      EXPECT_EQ(result.files, 0u);
      EXPECT_FALSE(result.Consistent());
    }
  }
}

// Remarks cost space but lose nothing: the volume stays consistent, and the
// space they hold is counted.
TEST(FatxCheck, RemarksAndTheSpaceTheyHold) {
  const struct {
    const char* label;
    std::function<void(FatxVolumeBuilder&)> edit;
    Problems problems;
    std::uint64_t heldBytes;
    bool consistent;
  } cases[] = {
      {"an empty file that owns a cluster",
       [](FatxVolumeBuilder& v) {
         v.SetEntry(300, 0xFFFF);
         v.AddRawEntry("/", 9, "empty.sav", 0, 300, 0);
       },
       {FatxProblem::ChainTooLong}, 16384, true},
      {"a 100-byte file with three clusters",
       [](FatxVolumeBuilder& v) {
         v.SetEntry(v.ClustersOf("/saves/note.txt")[0], 600);
         v.SetEntry(600, 601);
         v.SetEntry(601, 0xFFFF);
       },
       {FatxProblem::ChainTooLong}, 2 * 16384, true},
      {"a folder whose size field is not 0",
       [](FatxVolumeBuilder& v) {
         v.SetEntry(300, 0xFFFF);
         v.AddRawEntry("/saves", 5, "sized", 0x10, 300, 16384);
       },
       {FatxProblem::FolderSizeNotZero}, 0, true},
      {"a 100-byte file that owns no cluster", [](FatxVolumeBuilder& v) { v.AddRawEntry("/", 5, "n.txt", 0, 0, 100); },
       {FatxProblem::ChainTooShort}, 0, false},
      {"a remark beside damage",
       [](FatxVolumeBuilder& v) {
         v.SetEntry(300, 0xFFFF);
         v.AddRawEntry("/", 9, "empty.sav", 0, 300, 0);
         v.SetEntry(500, 0xFFFF);
       },
       {FatxProblem::ChainTooLong, FatxProblem::LostClusters}, 16384, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FatxVolumeBuilder volume = StandardVolume();
    c.edit(volume);
    const FatxCheckResult result = Check(volume);
    EXPECT_EQ(ProblemKinds(result), c.problems);
    EXPECT_EQ(result.Consistent(), c.consistent);
    EXPECT_EQ(result.remarkBytes, c.heldBytes);
    std::uint32_t remarks = 0;
    for (const FatxFinding& finding : result.findings) {
      const bool remark = finding.problem == FatxProblem::ChainTooLong || finding.problem == FatxProblem::FolderSizeNotZero;
      EXPECT_EQ(finding.Severity(), remark ? FatxSeverity::Remark : FatxSeverity::Damage);
      remarks += remark ? 1 : 0;
    }
    EXPECT_EQ(result.remarks, remarks);
    EXPECT_EQ(result.damage, result.findings.size() - remarks);
  }
}

// A 32-bit table on a 2 GiB medium: links from 0xFFF0 up are ordinary
// clusters there, and the special values carry 0xFFFF in front.
TEST(FatxCheck, ThirtyTwoBitTablesAreWalkedWithThirtyTwoBitEntries) {
  constexpr std::uint64_t kMedium = std::uint64_t{2} << 30;
  for (const FatxConvention convention : {FatxConvention::MemoryUnit, FatxConvention::PcLibrary}) {
    SCOPED_TRACE(convention == FatxConvention::MemoryUnit ? "memory unit" : "PC library");
    FatxVolumeBuilder volume = FatxVolumeBuilder::ForMedium(kMedium, convention);
    volume.AddFolder("/saves");
    volume.AllocateFrom(0xFFEE);
    volume.AddFile("/saves/across.bin", 5 * 16384);  // clusters 0xFFEE to 0xFFF2
    MemoryMedium medium(volume.Bytes(), kMedium);
    FatxCheckResult result = CheckFatx(medium);
    EXPECT_EQ(ProblemKinds(result), Problems{});
    EXPECT_TRUE(result.Consistent());
    EXPECT_TRUE(result.SuitsMedium());
    EXPECT_EQ(result.entryBytes, 4u);
    EXPECT_EQ(result.tableBytes, 524288u);
    EXPECT_EQ(result.neededTableBytes, 524288u);
    EXPECT_FALSE(result.carried.has_value());
    EXPECT_EQ(result.lastCluster, 131039u);  // (2 GiB - 4096 - 524288) / 16384
    EXPECT_EQ(result.usedClusters, 1u + 1u + 5u);
    EXPECT_EQ(result.freeClusters, 131039u - 7u);

    // Entry 0 of a 32-bit table is 0xFFFFFFF8; its 16-bit value is not enough.
    volume.SetEntry(0, 0xFFF8);
    MemoryMedium damaged(volume.Bytes(), kMedium);
    result = CheckFatx(damaged);
    ASSERT_EQ(ProblemKinds(result), Problems{FatxProblem::BadMediaEntry});
    EXPECT_EQ(result.findings.front().expected, 0xFFFFFFF8u);
    EXPECT_EQ(result.tableBytes, 524288u);
  }
}

// Very deep trees keep their findings short: the path names its first folder
// and its last ones, and the findings stay capped.
TEST(FatxCheck, DeepPathsAreShortened) {
  FatxVolumeBuilder volume = StandardVolume();
  std::string path;
  for (int depth = 0; depth < 300; ++depth) {
    path += "/level" + std::to_string(depth);
    volume.AddFolder(path);
  }
  for (int i = 0; i < 100; ++i) {  // names of their own: two alike would be findings of another kind
    const std::string name = "a:" + std::to_string(i);
    volume.AddRawEntry(path, static_cast<std::uint8_t>(name.size()), name, 0, 0, 0);
  }
  const FatxCheckResult result = Check(volume);
  ASSERT_EQ(ProblemKinds(result), Problems{FatxProblem::BadName});
  EXPECT_EQ(result.findings.size(), kMaxFatxFindings);
  EXPECT_EQ(result.findingsNotKept, 100u - kMaxFatxFindings);
  const std::string& shown = result.findings.front().path;
  EXPECT_LE(shown.size(), kMaxFatxPathChars);
  EXPECT_EQ(shown.rfind("/level0/.../", 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with("/level298/level299/a:0")) << shown;
  EXPECT_EQ(result.folders, 2u + 300u);
}

TEST(FatxCheck, AFailedReadIsTheOutcomeNotAFinding) {
  const std::vector<std::uint8_t> bytes = StandardVolume().Bytes();
  for (const std::uint64_t failFrom : {std::uint64_t{0}, std::uint64_t{4096 + 100}, std::uint64_t{8192 + 16384 * 3}}) {
    SCOPED_TRACE(failFrom);
    MemoryMedium medium(bytes, 32 * kMiB, failFrom);
    const FatxCheckResult result = CheckFatx(medium);
    EXPECT_EQ(result.outcome.status, Status::ReadFailed);
    EXPECT_EQ(result.outcome.osError, 5);
    EXPECT_FALSE(result.Consistent());
  }
}

TEST(FatxCheck, FindingsBeyondTheKeptOnesAreCounted) {
  FatxVolumeBuilder volume = StandardVolume();
  for (int i = 0; i < 100; ++i) {
    const std::string name = "a:" + std::to_string(i);
    volume.AddRawEntry("/", static_cast<std::uint8_t>(name.size()), name, 0, 0, 0);
  }
  const FatxCheckResult result = Check(volume);
  EXPECT_EQ(result.findings.size(), kMaxFatxFindings);
  EXPECT_EQ(result.findingsNotKept, 100u - kMaxFatxFindings);
}

// Random bytes behind a sane header: whatever the table and folders hold, the
// walk ends, reads nothing past the medium, and calls the volume inconsistent.
TEST(FatxCheck, RandomBytesBehindASaneHeader) {
  std::mt19937 random(20261214);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> bytes(2 * kMiB);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(random()); });
    const std::vector<std::uint8_t> head = StandardVolume().Bytes();
    std::copy_n(head.begin(), 16, bytes.begin());
    // Every other round, a table that links clusters more often than chance would.
    if (round % 2 == 1) {
      for (std::size_t at = 4096 + 2; at < 8192; at += 2) {
        const auto next = static_cast<std::uint16_t>(random() % 160);
        bytes[at] = static_cast<std::uint8_t>(next);
        bytes[at + 1] = static_cast<std::uint8_t>(next >> 8);
      }
    }
    MemoryMedium medium(std::move(bytes), 2 * kMiB);
    const FatxCheckResult result = CheckFatx(medium);
    EXPECT_TRUE(result.outcome.ok());
    EXPECT_TRUE(result.signature);
    EXPECT_FALSE(result.Consistent());
  }
}

}  // namespace
}  // namespace kallowen
