// SPDX-License-Identifier: GPL-3.0-or-later
// Many files put into one folder as one batch: refused whole before anything
// is written, flushed once per step however many files it holds, and a
// content that fails on the way leaves only clusters no entry reaches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::FilesOn;
using testing::MemoryByteMedium;
using testing::MemorySource;
using testing::PatternBytes;

const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));

struct BatchFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool replace = false;
  std::uint64_t claimed = 0;  // when set, the size the plan gave (the content has another)
};

Outcome PutBatch(FatxVolume& volume, const std::string& folder, const std::vector<BatchFile>& files) {
  std::vector<FatxNewEntry> batch;
  for (const BatchFile& file : files) {
    batch.push_back({file.name, file.claimed ? file.claimed : file.bytes.size(), {kFatxArchive, kTimes}, file.replace});
  }
  return volume.PutEntries(folder, batch, [&](std::size_t i, std::unique_ptr<ByteSource>& content) {
    content = std::make_unique<MemorySource>(files[i].bytes, batch[i].sizeBytes);
    return Outcome::Success();
  });
}

// /game holding a file and a folder; /kept at the root.
std::vector<std::uint8_t> Base() {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 1));
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  EXPECT_TRUE(volume.MakeFolder("/game", kTimes).ok());
  EXPECT_TRUE(volume.MakeFolder("/game/save", kTimes).ok());
  EXPECT_TRUE(testing::PutBytes(volume, "/game/file", PatternBytes(20000, 1), {kFatxArchive, kTimes}).ok());
  EXPECT_TRUE(testing::PutBytes(volume, "/kept", PatternBytes(100, 2), {kFatxArchive, kTimes}).ok());
  return medium.Bytes();
}

TEST(FatxVolumeBatchTest, RefusesTheWholeBatchBeforeItsFirstWrite) {
  const std::string longName(43, 'n');
  const std::vector<std::uint8_t> big(9u << 20, 0);  // more than the 8 MiB volume holds
  struct Case {
    const char* what;
    std::string folder;
    std::vector<BatchFile> files;
    Status status;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"a name given twice, in another case", "/game", {{"a", {1}}, {"b", {}}, {"A", {2}}}, Status::AlreadyExists, "/game/A"},
      {"a file there, not to be replaced", "/game", {{"new", {1}}, {"FILE", {2}}}, Status::AlreadyExists, "/game/FILE"},
      {"a folder where a file goes", "/game", {{"new", {1}}, {"save", {2}, true}}, Status::IsAFolder, "/game/save"},
      {"a name FATX cannot hold", "/game", {{"new", {1}}, {longName, {}}}, Status::BadName, "/game/" + longName},
      {"a folder that is a file", "/game/file", {{"new", {1}}}, Status::NotAFolder, "/game/file"},
      {"a folder not there", "/none", {{"new", {1}}}, Status::NotFound, "/none"},
      {"more than the volume holds", "/game", {{"new", {1}}, {"big", big}}, Status::VolumeFull, "/game/big"},
  };
  const std::vector<std::uint8_t> base = Base();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryByteMedium medium(base);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    const Outcome outcome = PutBatch(volume, c.folder, c.files);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.path, c.path);
    EXPECT_EQ(medium.Writes(), 0u);
  }
}

TEST(FatxVolumeBatchTest, RefusesTheRootsEntryBeyondItsLimit) {
  MemoryByteMedium medium(testing::FormattedUnit(128u << 20, 1));
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  std::vector<BatchFile> files;
  for (int i = 0; i <= 4096; ++i) files.push_back({"f" + std::to_string(i), {}});
  EXPECT_EQ(PutBatch(volume, "/", files).status, Status::FolderFull);
  EXPECT_EQ(medium.Writes(), 0u);
  files.pop_back();
  ASSERT_TRUE(PutBatch(volume, "/", files).ok());
  std::vector<FatxEntry> entries;
  ASSERT_TRUE(volume.List("/", entries).ok());
  EXPECT_EQ(entries.size(), 4096u);
}

// 600 files grow a folder of one cluster by two; every step is flushed once.
TEST(FatxVolumeBatchTest, FlushesEachStepOnceForTheWholeBatch) {
  MemoryByteMedium medium(Base());
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  std::vector<BatchFile> files;
  for (int i = 0; i < 600; ++i) files.push_back({"f" + std::to_string(i), PatternBytes(i % 3 == 0 ? 0u : 100u + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i))});
  files.push_back({"FILE", PatternBytes(30000, 7), true});
  const std::uint64_t flushes = medium.Flushes();
  ASSERT_TRUE(PutBatch(volume, "/game", files).ok());
  // Data and chains, the folder relinked onto its new clusters, entries, the old chain freed.
  EXPECT_EQ(medium.Flushes() - flushes, 4u);

  const testing::FatxFiles on = FilesOn(medium);
  for (const BatchFile& file : files) {
    const auto it = on.find("/game/" + (file.name == "FILE" ? std::string("file") : file.name));
    ASSERT_NE(it, on.end()) << file.name;
    EXPECT_TRUE(it->second == file.bytes) << file.name;
  }
  EXPECT_TRUE(on.at("/kept") == PatternBytes(100, 2));
  EXPECT_EQ(CheckFatx(medium).damage, 0u);
}

// A content that is shorter than planned, or of another size when opened,
// ends the batch: nothing of it is reachable, and the volume takes the next.
TEST(FatxVolumeBatchTest, AContentThatChangesLeavesOnlyUnreachedClusters) {
  const std::vector<std::uint8_t> base = Base();
  const testing::FatxFiles before = FilesOn(base);
  for (const bool whenOpened : {false, true}) {
    SCOPED_TRACE(whenOpened ? "another size when opened" : "shorter while read");
    MemoryByteMedium medium(base);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    const std::vector<FatxNewEntry> batch = {{"one", 40000, {kFatxArchive, kTimes}, false},
                                            {"two", 60000, {kFatxArchive, kTimes}, false},
                                            {"file", 10, {kFatxArchive, kTimes}, true}};
    const Outcome outcome = volume.PutEntries("/game", batch, [&](std::size_t i, std::unique_ptr<ByteSource>& content) {
      std::uint64_t size = batch[i].sizeBytes;
      std::uint64_t held = size;
      if (i == 1) (whenOpened ? size : held) = 30000;
      content = std::make_unique<MemorySource>(PatternBytes(static_cast<std::size_t>(held), 3), size);
      return Outcome::Success();
    });
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(FilesOn(medium) == before);
    testing::ExpectOnlyLostClustersThenRepair(medium.Bytes());
    ASSERT_TRUE(PutBatch(volume, "/game", {{"three", PatternBytes(5000, 4)}}).ok());
    EXPECT_TRUE(testing::ReadWhole(volume, "/game/three") == PatternBytes(5000, 4));
  }
}

}  // namespace
}  // namespace kallowen
