// SPDX-License-Identifier: GPL-3.0-or-later
// Units that are damaged or hold old bytes: which layout the check reads them
// in, which lost clusters it calls damage, and that nothing is changed or
// freed that a one-byte fix would bring back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "core/capacity_fit.h"
#include "core/fatx/check.h"
#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::FatxFiles;
using testing::FilesOn;
using testing::MemoryByteMedium;
using testing::PatternBytes;

constexpr std::uint64_t kMiB = 1u << 20;
const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2024, 5, 17, 13, 45, 30}));

// A medium of zeros that keeps only the 64 KiB pieces written to: a 1 GiB unit costs what its files do.
class SparseMedium final : public ByteMedium {
 public:
  static constexpr std::uint64_t kPiece = 65536;
  explicit SparseMedium(std::uint64_t sizeBytes) : size_(sizeBytes) {}
  std::uint64_t SizeBytes() const override { return size_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset + into.size() > size_) return Outcome::Failure(Status::ReadFailed, "");
    for (std::size_t done = 0; done < into.size();) {
      const std::uint64_t at = offset + done;
      const std::size_t within = static_cast<std::size_t>(at % kPiece);
      const std::size_t take = std::min(into.size() - done, static_cast<std::size_t>(kPiece) - within);
      const auto piece = pieces_.find(at / kPiece);
      if (piece == pieces_.end()) {
        std::memset(into.data() + done, 0, take);
      } else {
        std::memcpy(into.data() + done, piece->second.data() + within, take);
      }
      done += take;
    }
    return Outcome::Success();
  }
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset + bytes.size() > size_) return Outcome::Failure(Status::WriteFailed, "");
    for (std::size_t done = 0; done < bytes.size();) {
      const std::uint64_t at = offset + done;
      const std::size_t within = static_cast<std::size_t>(at % kPiece);
      const std::size_t take = std::min(bytes.size() - done, static_cast<std::size_t>(kPiece) - within);
      std::vector<std::uint8_t>& piece = pieces_[at / kPiece];
      piece.resize(kPiece, 0);
      std::memcpy(piece.data() + within, bytes.data() + done, take);
      done += take;
    }
    return Outcome::Success();
  }
  Outcome Flush() override { return Outcome::Success(); }

  std::uint8_t At(std::uint64_t offset) {
    std::uint8_t byte = 0;
    EXPECT_TRUE(ReadAt(offset, std::span(&byte, 1)).ok());
    return byte;
  }
  void Set(std::uint64_t offset, std::uint8_t byte) { EXPECT_TRUE(WriteAt(offset, std::span(&byte, 1)).ok()); }
  std::map<std::uint64_t, std::vector<std::uint8_t>> Pieces() const { return pieces_; }

 private:
  std::uint64_t size_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> pieces_;
};

Outcome Put(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> bytes) {
  return testing::PutBytes(volume, path, std::move(bytes), {.attributes = kFatxArchive, .times = kTimes});
}

// Two games with a save each and a file, as an import leaves them: the root's
// slots 0 and 1 are the two game folders, slot 2 the file.
void PutGames(ByteMedium& medium) {
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  for (const std::string game : {"/4d530004", "/4d530007"}) {
    ASSERT_TRUE(volume.MakeFolder(game, kTimes).ok());
    ASSERT_TRUE(Put(volume, game + "/TitleMeta.xbx", PatternBytes(300, 1)).ok());
    ASSERT_TRUE(volume.MakeFolder(game + "/S1", kTimes).ok());
    ASSERT_TRUE(Put(volume, game + "/S1/save.bin", PatternBytes(40000, 2)).ok());
    ASSERT_TRUE(Put(volume, game + "/S1/SaveMeta.xbx", PatternBytes(200, 3)).ok());
  }
  ASSERT_TRUE(Put(volume, "/notes.txt", PatternBytes(20000, 4)).ok());
}

// A unit the check finds damaged: not changed, not repaired, every byte as it was.
void ExpectRefusedAndUntouched(ByteMedium& medium, const std::function<std::vector<std::uint8_t>()>& bytes) {
  const std::vector<std::uint8_t> before = bytes();
  FatxVolume volume;
  EXPECT_EQ(volume.Open(medium, FatxVolume::Mode::Change).status, Status::DamagedNotChanged);
  FatxVolume repairing;
  ASSERT_TRUE(repairing.Open(medium, FatxVolume::Mode::Repair).ok());
  FatxRepairResult repaired;
  EXPECT_EQ(repairing.Repair(repaired).status, Status::VolumeDamaged);
  EXPECT_EQ(Put(repairing, "/new.bin", PatternBytes(100, 5)).status, Status::DamagedNotChanged);
  EXPECT_EQ(repairing.MakeFolder("/new", kTimes).status, Status::DamagedNotChanged);
  EXPECT_TRUE(bytes() == before);
}

std::vector<std::uint8_t> Snapshot(SparseMedium& medium) {
  std::vector<std::uint8_t> all;
  for (const auto& [index, piece] : medium.Pieces()) {
    for (int i = 0; i < 8; ++i) all.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
    all.insert(all.end(), piece.begin(), piece.end());
  }
  return all;
}

// Old bytes in every free cluster, as a reused stick holds them, then the
// program's format: its own reading stands however the bytes fall, even where
// they hold a listing right where a longer layout's root would be.
TEST(FatxDamagedReading, OldBytesInFreeClustersNeverOutvoteAFreshUnit) {
  const struct {
    std::uint64_t mediumBytes;
    unsigned seed;
    bool plantListings;  // a sane entry where each other layout reads its root
  } cases[] = {
      {64 * kMiB, 1, false}, {64 * kMiB, 2, false}, {64 * kMiB, 3, true},
      {256 * kMiB, 4, false}, {256 * kMiB, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mediumBytes / kMiB) + " MiB, seed " + std::to_string(c.seed));
    std::vector<std::uint8_t> old(static_cast<std::size_t>(c.mediumBytes));
    std::mt19937_64 random(c.seed);
    for (std::size_t at = 0; at + 8 <= old.size(); at += 8) {
      const std::uint64_t word = random();
      std::memcpy(&old[at], &word, 8);
    }
    if (c.plantListings) {
      FatxEntry entry;
      entry.name = "OLDGAME";
      entry.attributes = kFatxFolder;
      entry.firstCluster = 3;
      const FatxEntryBytes slot = EncodeEntry(entry);
      for (const StickCapacity capacity : kStickCapacities) {
        const std::uint64_t root = 4096 + TableBytesOf(capacity);
        std::copy(slot.begin(), slot.end(), old.begin() + static_cast<std::ptrdiff_t>(root));
        old[static_cast<std::size_t>(root + 64)] = 0;  // the end of that listing
      }
    }
    MemoryByteMedium medium(std::move(old));
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 9}).ok());
    const FatxCheckResult result = CheckFatx(medium);
    EXPECT_TRUE(result.Consistent());
    EXPECT_TRUE(result.SuitsMedium());
    EXPECT_EQ(result.tableBytes, FatxTableBytesFor(c.mediumBytes));
    EXPECT_EQ(result.files + result.folders, 0u);
    FatxVolume volume;
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  }
}

// A unit whose root is damaged is read in its own layout, with its damage:
// the shorter layouts' roots lie in its table's zero tail and read blank, but
// do not stand. Nothing is changed or freed, and undoing the byte brings back
// every file.
TEST(FatxDamagedReading, ADamagedRootIsReadInTheMediumsOwnLayout) {
  const struct {
    const char* label;
    std::uint64_t offset;  // from the root's first byte
    std::uint8_t value;
    std::uint64_t secondOffset;  // 0: one byte only
  } damages[] = {
      {"an attribute bit FATX does not define on the root's entries", 1, 0x90, 65},
      {"an end marker in slot 0", 0, 0x00, 0},
      {"a first cluster out of range", 47, 0x40, 0},  // the top byte of slot 0's first cluster
  };
  for (const std::uint64_t mediumBytes : {256 * kMiB, 1024 * kMiB}) {
    for (const auto& d : damages) {
      SCOPED_TRACE(std::to_string(mediumBytes / kMiB) + " MiB, " + d.label);
      SparseMedium medium(mediumBytes);
      ASSERT_TRUE(FormatFatx(medium, {.volumeId = 9}).ok());
      PutGames(medium);
      const FatxFiles files = FilesOn(medium);
      const std::uint64_t root = 4096 + FatxTableBytesFor(mediumBytes);
      const std::uint8_t was = medium.At(root + d.offset);
      const std::uint8_t secondWas = medium.At(root + d.secondOffset);
      medium.Set(root + d.offset, d.value);
      if (d.secondOffset != 0) medium.Set(root + d.secondOffset, d.value);

      const FatxCheckResult result = CheckFatx(medium);
      EXPECT_TRUE(result.SuitsMedium());
      EXPECT_EQ(result.rootOffset, root);
      EXPECT_GT(result.damage, 0u);
      EXPECT_FALSE(result.OnlyLostClusters());
      ExpectRefusedAndUntouched(medium, [&] { return Snapshot(medium); });

      if (d.secondOffset != 0) medium.Set(root + d.secondOffset, secondWas);
      medium.Set(root + d.offset, was);
      EXPECT_TRUE(CheckFatx(medium).Consistent());
      EXPECT_EQ(FilesOn(medium), files);
    }
  }
}

// What `write --force` makes: a smaller layout on a bigger medium. It reads
// clean in its own layout and not in the medium's, and is read, and changed,
// in its own.
TEST(FatxDamagedReading, EachSmallerLayoutOnEachBiggerMediumIsReadInItsOwn) {
  const std::vector<std::uint8_t> image = testing::StandardVolume(4096, FatxConvention::MemoryUnit).Bytes();
  std::vector<std::uint8_t> whole = image;
  whole.resize(32 * kMiB, 0);
  const FatxFiles files = FilesOn(whole);
  for (std::size_t small = 0; small < std::size(kStickCapacities); ++small) {
    for (std::size_t big = small + 1; big < std::size(kStickCapacities); ++big) {
      const StickCapacity layout = kStickCapacities[small];
      const std::uint64_t mediumBytes = static_cast<std::uint64_t>(Megabytes(kStickCapacities[big])) * kMiB;
      SCOPED_TRACE(std::to_string(Megabytes(layout)) + " MB layout on " + std::to_string(mediumBytes / kMiB) +
                   " MiB");
      SparseMedium medium(mediumBytes);
      const std::vector<std::uint8_t> expanded = testing::ExpandedLayoutOf(image, GapSize(layout));
      ASSERT_TRUE(medium.WriteAt(0, expanded).ok());

      FatxCheckResult result = CheckFatx(medium);
      EXPECT_TRUE(result.Consistent());
      EXPECT_EQ(result.carried, layout);
      EXPECT_FALSE(result.SuitsMedium());
      EXPECT_EQ(FilesOn(medium), files);
      {
        FatxVolume volume;
        ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
        ASSERT_TRUE(Put(volume, "/added.bin", PatternBytes(50000, 6)).ok());
      }
      result = CheckFatx(medium);
      EXPECT_TRUE(result.Consistent());
      EXPECT_EQ(result.carried, layout);
      EXPECT_EQ(FilesOn(medium).size(), files.size() + 1);
    }
  }
}


// One byte that cuts files off, on a unit with two games: the check calls it
// damage, not lost clusters; nothing is changed or repaired; undoing the byte
// brings every file back. What a cut change leaves stays lost clusters, which
// a repair frees.
TEST(FatxDamagedReading, LostClustersAreOnlyWhatACutLeaves) {
  MemoryByteMedium formatted(8 * kMiB);
  ASSERT_TRUE(FormatFatx(formatted, {.volumeId = 9}).ok());
  PutGames(formatted);
  const std::vector<std::uint8_t> sound = formatted.Bytes();
  const FatxFiles files = FilesOn(formatted);
  constexpr std::size_t kRoot = 8192;          // cluster 1, after a 4096-byte table
  constexpr std::size_t kGame = kRoot + 16384;  // cluster 2: /4d530004, TitleMeta.xbx then S1
  ASSERT_EQ(sound[kGame + 64 + 1], kFatxFolder);
  const struct {
    const char* label;
    std::size_t offset;
    std::uint8_t value;
    FatxProblem problem;  // among the findings
  } damages[] = {
      {"root slot 0's length byte 0: the whole root hidden", kRoot, 0, FatxProblem::LostHiddenEntry},
      {"root slot 1's length byte 0: a game and a file hidden", kRoot + 64, 0, FatxProblem::LostHiddenEntry},
      {"a save folder's length byte 0", kGame + 64, 0, FatxProblem::LostHiddenEntry},
      {"a file's length byte 0, the last in the root", kRoot + 128, 0, FatxProblem::LostHiddenEntry},
      {"the header's root moved to cluster 2", 12, 2, FatxProblem::LostFolder},
      {"a game folder's folder bit cleared", kRoot + 1, 0, FatxProblem::FolderAsFile},
      {"a save folder's folder bit cleared", kGame + 64 + 1, 0, FatxProblem::FolderAsFile},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.label);
    std::vector<std::uint8_t> bytes = sound;
    bytes[d.offset] = d.value;
    MemoryByteMedium medium(bytes);
    const FatxCheckResult result = CheckFatx(medium);
    EXPECT_FALSE(result.OnlyLostClusters());
    const std::vector<FatxProblem> kinds = testing::ProblemKinds(result);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), d.problem), kinds.end());
    ExpectRefusedAndUntouched(medium, [&] { return medium.Bytes(); });
    bytes[d.offset] = sound[d.offset];
    MemoryByteMedium undone(bytes);
    EXPECT_TRUE(CheckFatx(undone).Consistent());
    EXPECT_EQ(FilesOn(undone), files);
  }

  const struct {
    const char* label;
    std::function<void(std::vector<std::uint8_t>&)> cut;
    std::size_t filesLeft;
  } cuts[] = {
      {"data written, its chain made, no entry yet",
       [](std::vector<std::uint8_t>& bytes) {
         const std::vector<std::uint8_t> data = PatternBytes(16384, 8);
         std::copy(data.begin(), data.end(), bytes.begin() + kRoot + 99 * 16384);  // cluster 100
         bytes[4096 + 200] = 0xFF;  // its table entry: the end of a chain
         bytes[4096 + 201] = 0xFF;
       },
       files.size()},
      {"a folder's entry removed, its chains not yet freed", [](std::vector<std::uint8_t>& bytes) {
         bytes[kRoot + 64] = 0xE5;  // /4d530007 deleted
       },
       files.size() - 5},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> bytes = sound;
    c.cut(bytes);
    MemoryByteMedium medium(bytes);
    EXPECT_TRUE(CheckFatx(medium).OnlyLostClusters());
    EXPECT_EQ(testing::ProblemKinds(CheckFatx(medium)), std::vector<FatxProblem>{FatxProblem::LostClusters});
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Repair).ok());
    FatxRepairResult repaired;
    ASSERT_TRUE(volume.Repair(repaired).ok());
    EXPECT_GT(repaired.lostFreed, 0u);
    EXPECT_TRUE(CheckFatx(medium).Consistent());
    const FatxFiles left = FilesOn(medium);
    EXPECT_EQ(left.size(), c.filesLeft);
    for (const auto& [path, content] : left) EXPECT_EQ(files.at(path), content) << path;
  }
}

}  // namespace
}  // namespace kallowen
