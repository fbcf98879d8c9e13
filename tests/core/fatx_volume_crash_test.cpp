// SPDX-License-Identifier: GPL-3.0-or-later
// Every change to a FATX volume, cut short at every write: a medium that fails
// its Nth write (and every one after it), and one whose persisted bytes stop
// at its Nth write as after a power cut. Afterwards the check finds nothing
// but clusters no entry reaches, and every file reads back as it was before,
// or, for the one the change concerned, as it was meant to be after (a move:
// under its old path, its new one or both).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::CheckBytes;
using testing::CrashCut;
using testing::MemoryByteMedium;
using testing::ExpectOnlyLostClustersThenRepair;
using testing::FilesOn;
using testing::MemorySource;
using testing::PatternBytes;

using Files = testing::FatxFiles;
const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));

Outcome Put(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> bytes, bool replace = false) {
  return testing::PutBytes(volume, path, std::move(bytes), {kFatxArchive, kTimes}, replace);
}

// Puts `files` (name, bytes) into `folder` as one batch, replacing what is
// there, with the new empty folders `folders`.
Outcome PutBatch(FatxVolume& volume, const std::string& folder,
                 const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files,
                 const std::vector<std::string>& folders = {}) {
  std::vector<FatxNewEntry> batch;
  for (const auto& [name, bytes] : files) batch.push_back({name, bytes.size(), {kFatxArchive, kTimes}, true});
  for (const std::string& name : folders) batch.push_back({name, 0, {kFatxArchive, kTimes}, false, true});
  return volume.PutEntries(folder, batch, [&](std::size_t i, std::unique_ptr<ByteSource>& content) {
    content = std::make_unique<MemorySource>(files[i].second);
    return Outcome::Success();
  });
}

// /a/file, /a/b/one, /a/b/two, /top, /empty (a folder), and /full: a folder
// whose one cluster is full (256 entries), so one more entry grows it.
std::vector<std::uint8_t> BaseVolume() {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 1));
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  EXPECT_TRUE(volume.MakeFolder("/a", kTimes).ok());
  EXPECT_TRUE(volume.MakeFolder("/a/b", kTimes).ok());
  EXPECT_TRUE(Put(volume, "/a/file", PatternBytes(40000, 1)).ok());
  EXPECT_TRUE(Put(volume, "/a/b/one", PatternBytes(16384, 2)).ok());
  EXPECT_TRUE(Put(volume, "/a/b/two", PatternBytes(5, 3)).ok());
  EXPECT_TRUE(Put(volume, "/top", PatternBytes(70000, 4)).ok());
  EXPECT_TRUE(volume.MakeFolder("/empty", kTimes).ok());
  EXPECT_TRUE(volume.MakeFolder("/full", kTimes).ok());
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(Put(volume, "/full/" + std::to_string(i), {}).ok());
  return medium.Bytes();
}

struct Change {
  const char* what;
  std::function<Outcome(FatxVolume&)> run;
  const char* from = nullptr;  // a move's source and target: what a cut may leave is judged by ExpectNothingLost
  const char* to = nullptr;
};

Change Move(const char* what, const char* from, const char* to) {
  return {what, [from, to](FatxVolume& v) { return v.Rename(from, to); }, from, to};
}

const Change kChanges[] = {
    {"mkdir", [](FatxVolume& v) { return v.MakeFolder("/new", kTimes); }},
    {"mkdir growing its folder", [](FatxVolume& v) { return v.MakeFolder("/full/new", kTimes); }},
    {"put", [](FatxVolume& v) { return Put(v, "/a/b/new", PatternBytes(50000, 5)); }},
    {"put growing its folder", [](FatxVolume& v) { return Put(v, "/full/new", PatternBytes(20000, 6)); }},
    {"put replacing", [](FatxVolume& v) { return Put(v, "/a/file", PatternBytes(70000, 7), true); }},
    {"put replacing with nothing", [](FatxVolume& v) { return Put(v, "/top", {}, true); }},
    {"put of a batch: new, empty and replacing files",
     [](FatxVolume& v) {
       return PutBatch(v, "/a/b", {{"new", PatternBytes(50000, 8)}, {"empty", {}}, {"ONE", PatternBytes(20000, 9)},
                                   {"two", {}}});
     }},
    {"put of a batch growing its folder",
     [](FatxVolume& v) {
       return PutBatch(v, "/full", {{"x", PatternBytes(3000, 10)}, {"y", {}}, {"0", PatternBytes(17000, 11)}},
                       {"made"});
     }},
    {"rm", [](FatxVolume& v) { return v.Remove("/top", false); }},
    {"rm -r", [](FatxVolume& v) { return v.Remove("/a", true); }},
    {"set times", [](FatxVolume& v) { return v.SetTimes("/a/file", FatxTimes{}); }},
    // Each kind of move (volume_rename.cpp).
    Move("mv of a file in its folder", "/a/file", "/a/renamed"),
    Move("mv to another letter case", "/a/file", "/a/FILE"),
    Move("mv of a folder in its folder", "/a", "/z"),
    Move("mv over a file in the same piece of the folder", "/a/b/one", "/a/b/two"),
    Move("mv over a file in another piece of the folder", "/full/255", "/full/0"),
    Move("mv of a file into another folder", "/a/file", "/empty/file"),
    Move("mv of a file over one in another folder", "/top", "/a/b/one"),
    Move("mv of a folder into another", "/a/b", "/empty/b"),
    Move("mv of a folder over an empty one", "/a/b", "/empty"),
};

// `path` after a move of `from` to `to`, or "" when the move leaves it alone.
std::string MovedPath(const std::string& path, const std::string& from, const std::string& to) {
  if (path.rfind(from, 0) != 0) return {};
  const std::string rest = path.substr(from.size());
  return rest.empty() || rest[0] == '/' ? to + rest : std::string{};
}

// Every file of `before` is in `now` as it was, as `after` has it, or under the
// path the move gives it; nothing else is there. Folders hold nothing of their
// own (an empty one replaced may be gone before its successor arrives).
void ExpectNothingLost(const Files& now, const Files& before, const Files& after, const Change& move) {
  for (const auto& [path, bytes] : before) {
    if (path.back() == '/') continue;
    const auto it = now.find(path);
    const auto then = after.find(path);
    const bool asBefore = it != now.end() && it->second == bytes;
    const bool asAfter = it != now.end() && then != after.end() && it->second == then->second;
    const std::string moved = MovedPath(path, move.from, move.to);
    const bool movedWhole = !moved.empty() && now.count(moved) != 0 && now.at(moved) == bytes;
    EXPECT_TRUE(asBefore || asAfter || movedWhole) << path << " is lost";
  }
  for (const auto& [path, bytes] : now) {
    if (before.count(path) != 0) continue;
    ASSERT_NE(after.find(path), after.end()) << path << " came from nowhere";
    EXPECT_TRUE(after.at(path) == bytes) << path << " is there, but not whole";
  }
}

// `after` is what `before` becomes when the change is done; each file must be
// as it was, or as it becomes, and no other way.
void ExpectBeforeOrAfter(const Files& now, const Files& before, const Files& after) {
  for (const auto& [path, bytes] : before) {
    const auto it = now.find(path);
    const auto then = after.find(path);
    if (it == now.end()) {
      EXPECT_EQ(then, after.end()) << path << " is gone";
    } else {
      EXPECT_TRUE(it->second == bytes || (then != after.end() && it->second == then->second)) << path;
    }
  }
  for (const auto& [path, bytes] : now) {
    if (before.count(path) == 0) {
      const auto then = after.find(path);
      ASSERT_NE(then, after.end()) << path << " came from nowhere";
      EXPECT_TRUE(then->second == bytes) << path << " is there, but not whole";
    }
  }
}

// The check finds at most lost clusters and remarks, and a repair frees the
// lost clusters without touching a file: `files` are the files before it.
void ExpectAtMostLostClusters(const std::vector<std::uint8_t>& bytes, const Files& files) {
  const FatxCheckResult check = CheckBytes(bytes);
  ASSERT_TRUE(check.OnlyLostClusters());
  for (const FatxFinding& finding : check.findings) {
    EXPECT_TRUE(finding.problem == FatxProblem::LostClusters || finding.Severity() == FatxSeverity::Remark)
        << finding.path << " " << static_cast<int>(finding.problem);
  }
  MemoryByteMedium repaired(bytes);
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(repaired, FatxVolume::Mode::Change).ok());
  FatxRepairResult result;
  ASSERT_TRUE(volume.Repair(result).ok());
  EXPECT_EQ(CheckBytes(repaired.Bytes()).damage, 0u);
  EXPECT_TRUE(FilesOn(repaired) == files);
}

// A 2-byte table entry put straight into a volume's bytes.
void Patch16(std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint16_t value) {
  bytes[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
  bytes[static_cast<std::size_t>(offset + 1)] = static_cast<std::uint8_t>(value >> 8);
}

// BaseVolume with what a repair mends: two lost clusters, a chain two
// clusters longer than its file, and an empty file that owns a cluster (which
// a repair must leave to it).
std::vector<std::uint8_t> VolumeToRepair() {
  std::vector<std::uint8_t> bytes = BaseVolume();
  MemoryByteMedium medium(bytes);
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  FatxEntry two, full;
  EXPECT_TRUE(volume.Stat("/a/b/two", two).ok());
  EXPECT_TRUE(volume.Stat("/full", full).ok());
  const FatxGeometry& geometry = volume.Geometry();
  const std::uint32_t last = geometry.lastCluster;  // free on so small a volume, as are those before it
  const auto entry = [&](std::uint32_t cluster) { return geometry.TableOffset() + cluster * 2; };
  Patch16(bytes, entry(last), 0xFFFF);                      // lost
  Patch16(bytes, entry(last - 1), 0xFFFF);                  // lost
  Patch16(bytes, entry(two.firstCluster), static_cast<std::uint16_t>(last - 2));  // over-long by two
  Patch16(bytes, entry(last - 2), static_cast<std::uint16_t>(last - 3));
  Patch16(bytes, entry(last - 3), 0xFFFF);
  Patch16(bytes, entry(last - 4), 0xFFFF);                  // owned by /full/0, an empty file
  const std::uint64_t firstCluster = geometry.ClusterOffset(full.firstCluster) + 44;  // slot 0's first cluster
  Patch16(bytes, firstCluster, static_cast<std::uint16_t>(last - 4));
  return bytes;
}

// A 32 MB volume with a few files, on a 64 MiB medium as `write --force` of
// that layout leaves it: the 32 MB layout's table, then zeros to the end.
std::vector<std::uint8_t> SmallLayoutOnBiggerMedium() {
  MemoryByteMedium medium(testing::FormattedUnit(32u << 20, 2));
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  EXPECT_TRUE(volume.MakeFolder("/game", kTimes).ok());
  EXPECT_TRUE(Put(volume, "/game/save", PatternBytes(50000, 9)).ok());
  EXPECT_TRUE(Put(volume, "/note", PatternBytes(300, 10)).ok());
  std::vector<std::uint8_t> bytes = medium.Bytes();
  bytes.resize(64u << 20, 0);
  return bytes;
}

struct Recorded {
  const char* what;
  std::function<std::vector<std::uint8_t>()> base;
  std::function<Outcome(MemoryByteMedium&)> run;
  const Change* move = nullptr;  // set for a move
};

Outcome OnVolume(MemoryByteMedium& medium, const std::function<Outcome(FatxVolume&)>& change) {
  FatxVolume volume;
  if (Outcome opened = volume.Open(medium, FatxVolume::Mode::Change); !opened.ok()) return opened;
  return change(volume);
}

TEST(FatxVolumeCrashTest, AnyWritesSinceTheLastFlushMayBeLostOrTorn) {
  std::vector<Recorded> changes;
  for (const Change& change : kChanges) {
    changes.push_back({change.what, BaseVolume, [&change](MemoryByteMedium& m) { return OnVolume(m, change.run); },
                       change.from ? &change : nullptr});
  }
  changes.push_back({"set attributes", BaseVolume, [](MemoryByteMedium& m) {
                       return OnVolume(m, [](FatxVolume& v) { return v.SetAttributes("/a/b/one", kFatxHidden); });
                     }});
  changes.push_back({"repair", VolumeToRepair, [](MemoryByteMedium& m) {
                       FatxRepairResult result;
                       return OnVolume(m, [&](FatxVolume& v) { return v.Repair(result); });
                     }});
  changes.push_back({"rm of an empty file that owns a cluster", VolumeToRepair, [](MemoryByteMedium& m) {
                       return OnVolume(m, [](FatxVolume& v) { return v.Remove("/full/0", false); });
                     }});
  changes.push_back({"format over the same layout", BaseVolume, [](MemoryByteMedium& m) {
                       return FormatFatx(m, {.volumeId = 3, .convention = FatxConvention::MemoryUnit});
                     }});
  changes.push_back({"format over another layout", SmallLayoutOnBiggerMedium, [](MemoryByteMedium& m) {
                       return FormatFatx(m, {.volumeId = 3, .convention = FatxConvention::MemoryUnit});
                     }});

  for (const Recorded& change : changes) {
    SCOPED_TRACE(change.what);
    const std::vector<std::uint8_t> base = change.base();
    MemoryByteMedium beforeMedium(base);
    const Files before = FilesOn(beforeMedium);
    MemoryByteMedium whole(base);
    whole.Record();
    ASSERT_TRUE(change.run(whole).ok());
    const Files after = FilesOn(whole);

    std::set<std::size_t> seen;  // many cuts leave the same bytes
    for (const CrashCut& cut : whole.CrashCuts()) {
      std::vector<std::uint8_t> left = whole.BytesAfter(cut);
      const std::string_view view(reinterpret_cast<const char*>(left.data()), left.size());
      if (!seen.insert(std::hash<std::string_view>{}(view)).second) continue;
      SCOPED_TRACE("after flush " + std::to_string(cut.flushes) + ", torn " +
                   (cut.torn == CrashCut::kNone ? std::string("none") : std::to_string(cut.torn)));
      MemoryByteMedium leftMedium(left);
      const Files files = FilesOn(leftMedium);
      if (change.move) {
        ExpectNothingLost(files, before, after, *change.move);
      } else {
        ExpectBeforeOrAfter(files, before, after);
      }
      ExpectAtMostLostClusters(left, files);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(FatxVolumeCrashTest, EveryChangeCutAtEveryWriteLeavesTheVolumeSound) {
  const std::vector<std::uint8_t> base = BaseVolume();
  MemoryByteMedium beforeMedium(base);
  const Files before = FilesOn(beforeMedium);
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    MemoryByteMedium whole(base);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(whole, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(change.run(volume).ok());
    const std::uint64_t writes = whole.Writes() - 0;
    const Files after = FilesOn(whole);
    ASSERT_GE(writes, 1u);

    for (std::uint64_t n = 1; n <= writes; ++n) {
      SCOPED_TRACE(n);
      {
        MemoryByteMedium failing(base);
        FatxVolume cut;
        ASSERT_TRUE(cut.Open(failing, FatxVolume::Mode::Change).ok());
        failing.FailFromWrite(n);
        EXPECT_FALSE(change.run(cut).ok()) << "a failed write reported as done";
        ExpectOnlyLostClustersThenRepair(failing.Bytes());
        MemoryByteMedium left(failing.Bytes());
        if (change.from) {
          ExpectNothingLost(FilesOn(left), before, after, change);
        } else {
          ExpectBeforeOrAfter(FilesOn(left), before, after);
        }
      }
      {
        MemoryByteMedium cutOff(base);
        FatxVolume cut;
        ASSERT_TRUE(cut.Open(cutOff, FatxVolume::Mode::Change).ok());
        cutOff.CutAfterWrite(n - 1);
        EXPECT_TRUE(change.run(cut).ok());
        ExpectOnlyLostClustersThenRepair(cutOff.Persisted());
        MemoryByteMedium left(cutOff.Persisted());
        if (change.from) {
          ExpectNothingLost(FilesOn(left), before, after, change);
        } else {
          ExpectBeforeOrAfter(FilesOn(left), before, after);
        }
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(FatxVolumeRepairTest, TrimsOverLongChainsAndRefusesOtherDamage) {
  const std::vector<std::uint8_t> base = BaseVolume();
  MemoryByteMedium medium(base);
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  FatxEntry file, other;
  ASSERT_TRUE(volume.Stat("/a/b/two", file).ok());  // 5 bytes: one cluster
  ASSERT_TRUE(volume.Stat("/top", other).ok());
  const std::uint64_t table = volume.Geometry().TableOffset();
  const std::uint32_t spare = volume.Geometry().lastCluster;  // free on so small a volume
  const auto patched = [&](std::uint32_t cluster, std::uint16_t value, std::vector<std::uint8_t> bytes) {
    bytes[static_cast<std::size_t>(table + cluster * 2)] = static_cast<std::uint8_t>(value);
    bytes[static_cast<std::size_t>(table + cluster * 2 + 1)] = static_cast<std::uint8_t>(value >> 8);
    return bytes;
  };

  // Two clusters more than its size needs.
  MemoryByteMedium tooLong(patched(file.firstCluster, static_cast<std::uint16_t>(spare - 1),
                                   patched(spare - 1, static_cast<std::uint16_t>(spare), patched(spare, 0xFFFF, base))));
  ASSERT_TRUE(volume.Open(tooLong, FatxVolume::Mode::Change).ok());
  FatxRepairResult result;
  ASSERT_TRUE(volume.Repair(result).ok());
  EXPECT_EQ(result.chainsTrimmed, 1u);
  EXPECT_EQ(result.surplusFreed, 2u);
  EXPECT_EQ(result.lostFreed, 0u);
  EXPECT_TRUE(tooLong.Bytes() == base);

  // A chain run into another's: not repaired, nothing changed. (Opened for a
  // change, it is refused at the open; a repair's open lets the repair decide.)
  const std::vector<std::uint8_t> crossed = patched(file.firstCluster, static_cast<std::uint16_t>(other.firstCluster), base);
  MemoryByteMedium damaged(crossed);
  ASSERT_TRUE(volume.Open(damaged, FatxVolume::Mode::Repair).ok());
  EXPECT_EQ(volume.Repair(result).status, Status::VolumeDamaged);
  EXPECT_TRUE(damaged.Bytes() == crossed);
  EXPECT_EQ(damaged.Writes(), 0u);
}

TEST(FatxVolumeCrashTest, AVolumeGoesOnAfterAFailedChange) {
  MemoryByteMedium medium(BaseVolume());
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  medium.FailFromWrite(3);  // the entry's: data and table are out
  EXPECT_EQ(Put(volume, "/x", PatternBytes(100000, 8)).status, Status::WriteFailed);
  medium.FailFromWrite(testing::MemoryByteMedium::kNever - medium.Writes());
  FatxVolume fresh;
  ASSERT_TRUE(fresh.Open(medium, FatxVolume::Mode::Read).ok());
  EXPECT_EQ(volume.FreeClusters(), fresh.FreeClusters()) << "the table in memory is the medium's again";
  ASSERT_TRUE(Put(volume, "/x", PatternBytes(100000, 8)).ok());
  const Files files = FilesOn(medium);
  EXPECT_TRUE(files.at("/x") == PatternBytes(100000, 8));
}

}  // namespace
}  // namespace kallowen
