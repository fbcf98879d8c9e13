// SPDX-License-Identifier: GPL-3.0-or-later
// Folders read once per change: a folder, once read, is not read from the
// medium again while the volume is open, and what a change writes into it
// (or frees of it) is what the volume lists afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_files.h"
#include "tests/support/text.h"

namespace kallowen {
namespace {

using testing::MemoryByteMedium;
using testing::PatternBytes;
using testing::WriteZip;

const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));

// Every entry below `folder` by path, read through List (so through the volume's folders in memory).
void ListTree(FatxVolume& volume, const std::string& folder, std::vector<std::string>& out) {
  std::vector<FatxEntry> entries;
  ASSERT_TRUE(volume.List(folder, entries).ok()) << folder;
  for (const FatxEntry& entry : entries) {
    const std::string path = (folder == "/" ? "" : folder) + "/" + entry.name;
    out.push_back(path + (entry.IsFolder() ? "/" : " " + std::to_string(entry.sizeBytes)));
    if (entry.IsFolder()) ListTree(volume, path, out);
  }
}

// What a volume opened afresh on the same bytes lists.
std::vector<std::string> FreshListing(const std::vector<std::uint8_t>& bytes) {
  MemoryByteMedium copy(bytes);
  FatxVolume fresh;
  EXPECT_TRUE(fresh.Open(copy, FatxVolume::Mode::Read).ok());
  std::vector<std::string> listing;
  ListTree(fresh, "/", listing);
  return listing;
}

// The whole change counted, from the open's check to the check after it: the
// folders the import does not write are read once, by the open's check; those
// it writes (the root) or makes are read from the medium again by the check after
// it, as is the table; and that check's verdict is a fresh check's.
TEST(FatxVolumeFolders, AnImportOfA200FileArchiveReadsEachUntouchedFolderOnce) {
  testing::TempDir dir;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
      {"UDATA/4d530004/TitleMeta.xbx", testing::BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing"))}};
  for (int i = 0; i < 199; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "UDATA/4d530004/A1B2C3D4E5F6/lap%03d.dat", i);
    files.emplace_back(name, PatternBytes(100 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)));
  }
  WriteZip(dir.File("saves.zip"), files);

  MemoryByteMedium medium(testing::FormattedUnit(32u << 20, 7));
  {
    // Another game already there, which the import leaves alone.
    FatxVolume before;
    ASSERT_TRUE(before.Open(medium, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(before.MakeFolder("/4d530099", kTimes).ok());
    ASSERT_TRUE(before.MakeFolder("/4d530099/OLDSAVE", kTimes).ok());
    ASSERT_TRUE(testing::PutBytes(before, "/4d530099/OLDSAVE/s.dat", PatternBytes(5000, 9), {kFatxArchive, kTimes}, false).ok());
  }
  medium.ForgetReads();
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  ImportReport report;
  ASSERT_TRUE(ImportSaves(volume, dir.File("saves.zip"), {}, report).ok());
  EXPECT_EQ(report.files, 200u);
  const FatxGeometry& geometry = volume.Geometry();
  FatxEntry game;
  FatxEntry save;
  FatxEntry other;
  FatxEntry otherSave;
  ASSERT_TRUE(volume.Stat("/4d530004", game).ok());
  ASSERT_TRUE(volume.Stat("/4d530004/A1B2C3D4E5F6", save).ok());
  ASSERT_TRUE(volume.Stat("/4d530099", other).ok());
  ASSERT_TRUE(volume.Stat("/4d530099/OLDSAVE", otherSave).ok());
  EXPECT_EQ(medium.ReadsOver(geometry.ClusterOffset(1)), 1u) << "the root, read by the open's check alone";
  EXPECT_EQ(medium.ReadsOver(geometry.ClusterOffset(game.firstCluster)), 0u) << "the game's folder, made by the import";
  EXPECT_EQ(medium.ReadsOver(geometry.ClusterOffset(save.firstCluster)), 0u) << "the save's folder, made by the import";

  ASSERT_TRUE(medium.Flush().ok());
  const FatxCheckResult after = volume.CheckAfterChange();
  const struct {
    const char* what;
    std::uint32_t cluster;
    std::uint64_t reads;
  } folders[] = {
      {"the root, written by the import: again after it", 1, 2},
      {"the game's folder, made by the import: by the check after it", game.firstCluster, 1},
      {"the save's folder, made by the import: by the check after it", save.firstCluster, 1},
      {"the other game's folder: once in the whole change", other.firstCluster, 1},
      {"the other game's save: once in the whole change", otherSave.firstCluster, 1},
  };
  for (const auto& folder : folders) {
    EXPECT_EQ(medium.ReadsOver(geometry.ClusterOffset(folder.cluster)), folder.reads) << folder.what;
  }
  EXPECT_EQ(medium.ReadsOver(kFatxHeaderBytes), 2u) << "the table: at the open and after the change";

  MemoryByteMedium copy(medium.Bytes());
  const FatxCheckResult fresh = CheckFatx(copy);
  EXPECT_TRUE(after.Consistent());
  EXPECT_EQ(after.files, fresh.files);
  EXPECT_EQ(after.folders, fresh.folders);
  EXPECT_EQ(after.usedClusters, fresh.usedClusters);
  EXPECT_EQ(after.freeClusters, fresh.freeClusters);
  EXPECT_EQ(after.tableBytes, fresh.tableBytes);
  EXPECT_EQ(FreshListing(medium.Bytes()).size(), 205u);
}

// The check after a change reads what the change wrote from the medium, not
// from what the volume meant to write: bytes the medium holds otherwise (here
// put there behind the volume's back) are found, in a folder and in the table.
TEST(FatxVolumeFolders, TheCheckAfterAChangeReadsWhatItWroteFromTheMedium) {
  const struct {
    const char* what;
    bool inTable;
  } cases[] = {{"a folder the change wrote", false}, {"the table", true}};
  for (const auto& c : cases) {
    MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 3));
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(volume.MakeFolder("/game", kTimes).ok());
    ASSERT_TRUE(testing::PutBytes(volume, "/game/a.bin", PatternBytes(40000, 5), {kFatxArchive, kTimes}, false).ok());
    MemoryByteMedium written(medium.Bytes());
    ASSERT_TRUE(CheckFatx(written).Consistent()) << c.what;
    FatxEntry folder;
    FatxEntry file;
    ASSERT_TRUE(volume.Stat("/game", folder).ok());
    ASSERT_TRUE(volume.Stat("/game/a.bin", file).ok());
    if (c.inTable) {
      // The file's first entry in the 16-bit table ends its chain: a chain shorter than its size.
      const std::uint8_t end[] = {0xFF, 0xFF};
      ASSERT_TRUE(medium.WriteAt(kFatxHeaderBytes + 2u * file.firstCluster, end).ok());
    } else {
      // The file's entry in its folder points past the last cluster.
      FatxEntry wrong = file;
      wrong.firstCluster = volume.Geometry().lastCluster + 7;
      const FatxEntryBytes slot = EncodeEntry(wrong);
      ASSERT_TRUE(medium.WriteAt(volume.Geometry().ClusterOffset(folder.firstCluster), slot).ok());
    }
    const FatxCheckResult after = volume.CheckAfterChange();
    EXPECT_FALSE(after.Consistent()) << c.what;
    EXPECT_GT(after.damage, 0u) << c.what;
  }
}

// Each change, then what the volume lists through its folders in memory
// against what a volume opened afresh on the bytes lists.
TEST(FatxVolumeFolders, WhatAChangeWritesIsWhatTheVolumeListsAfter) {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 1));
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  const auto put = [&](const std::string& path, std::size_t size) {
    return testing::PutBytes(volume, path, PatternBytes(size, 3), {kFatxArchive, kTimes}, true);
  };
  const struct {
    const char* what;
    std::function<Outcome()> change;
  } steps[] = {
      {"a folder made", [&] { return volume.MakeFolder("/game", kTimes); }},
      {"a file put into it", [&] { return put("/game/one", 100); }},
      {"a file replaced", [&] { return put("/GAME/ONE", 40000); }},
      {"the root grown past its first cluster",
       [&] {
         for (int i = 0; i < 260; ++i) {
           if (Outcome outcome = put("/r" + std::to_string(i), 0); !outcome.ok()) return outcome;
         }
         return Outcome::Success();
       }},
      {"a folder within", [&] { return volume.MakeFolder("/game/deep", kTimes); }},
      {"a file renamed in its folder", [&] { return volume.Rename("/game/one", "/game/two"); }},
      {"a file moved to another folder", [&] { return volume.Rename("/game/two", "/game/deep/two"); }},
      {"a folder and its contents removed", [&] { return volume.Remove("/game", true); }},
      {"a folder made on the freed clusters", [&] { return volume.MakeFolder("/again", kTimes); }},
      {"a file in it", [&] { return put("/again/x", 10); }},
      {"times set", [&] { return volume.SetTimes("/again/x", FatxTimes{}); }},
      {"a file removed", [&] { return volume.Remove("/r3", false); }},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(step.change().ok()) << step.what;
    std::vector<std::string> listed;
    ListTree(volume, "/", listed);
    EXPECT_EQ(listed, FreshListing(medium.Bytes())) << step.what;
  }

  // A change that fails part way: the volume forgets what it staged, and lists what is on the medium.
  medium.FailFromWrite(2);
  EXPECT_FALSE(put("/again/y", 50000).ok());
  std::vector<std::string> listed;
  ListTree(volume, "/", listed);
  EXPECT_EQ(listed, FreshListing(medium.Bytes())) << "after a failed change";
}

// Lookups start from the deepest folder of their path found before: after
// each change, every path names what a volume opened afresh finds there (a
// folder renamed, moved, removed or made again under an old name; the folder
// paths start from changed and back).
TEST(FatxVolumeFolders, LookupsFromAFolderFoundBeforeFollowEveryChange) {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 2));
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  const auto put = [&](const std::string& path, std::size_t size) {
    return testing::PutBytes(volume, path, PatternBytes(size, 4), {kFatxArchive, kTimes}, false);
  };
  for (const char* folder : {"/a", "/a/b", "/y", "/y/b", "/b"}) ASSERT_TRUE(volume.MakeFolder(folder, kTimes).ok());
  ASSERT_TRUE(put("/a/b/c", 10).ok());
  ASSERT_TRUE(put("/y/b/c", 20).ok());
  ASSERT_TRUE(put("/b/c", 30).ok());
  const struct {
    const char* what;
    std::function<Outcome()> change;
    std::vector<std::pair<std::string, Status>> paths;
  } steps[] = {
      {"nothing changed", [] { return Outcome::Success(); }, {{"/A/B/C", Status::Ok}, {"/a/b/x", Status::NotFound}}},
      {"the folder renamed", [&] { return volume.Rename("/a", "/x"); },
       {{"/a/b/c", Status::NotFound}, {"/x/b/c", Status::Ok}}},
      {"a folder within renamed", [&] { return volume.Rename("/x/b", "/x/b2"); },
       {{"/x/b/c", Status::NotFound}, {"/x/b2/c", Status::Ok}}},
      {"a folder moved to another", [&] { return volume.Rename("/x/b2", "/y/b3"); },
       {{"/x/b2/c", Status::NotFound}, {"/y/b3/c", Status::Ok}}},
      {"removed and made again", [&] {
         if (Outcome removed = volume.Remove("/y/b3", true); !removed.ok()) return removed;
         return volume.MakeFolder("/y/b3", kTimes);
       },
       {{"/y/b3/c", Status::NotFound}, {"/y/b/c", Status::Ok}}},
      {"a file put where a folder's path was", [&] { return put("/x/b", 5); },
       {{"/x/b/c", Status::NotAFolder}}},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(step.change().ok()) << step.what;
    MemoryByteMedium copy(medium.Bytes());
    FatxVolume fresh;
    ASSERT_TRUE(fresh.Open(copy, FatxVolume::Mode::Read).ok());
    for (const auto& [path, status] : step.paths) {
      FatxEntry entry;
      FatxEntry expected;
      EXPECT_EQ(volume.Stat(path, entry).status, status) << step.what << ": " << path;
      EXPECT_EQ(fresh.Stat(path, expected).status, status) << step.what << ": " << path;
      EXPECT_EQ(entry.firstCluster, expected.firstCluster) << step.what << ": " << path;
    }
  }

  // The same path below another starting folder names that folder's entry, and the root's again after.
  std::vector<std::uint32_t> sizes;
  for (int round = 0; round < 2; ++round) {
    FatxEntry entry;
    ASSERT_TRUE(volume.Stat("/b/c", entry).ok());
    sizes.push_back(entry.sizeBytes);
    ASSERT_TRUE(round == 0 ? volume.EnterFolder("/y").ok() : true);
  }
  volume.LeaveFolder();
  FatxEntry again;
  ASSERT_TRUE(volume.Stat("/b/c", again).ok());
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{30, 20}));
  EXPECT_EQ(again.sizeBytes, 30u);
}

}  // namespace
}  // namespace kallowen
