// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps the volume engine from hurting a unit: it reads a volume in the
// layout the check finds, refuses to change one the check finds damaged, and
// its repair frees nothing an entry still names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/fatx/dir_entry.h"
#include "core/fatx/format.h"
#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::CheckBytes;
using testing::MemoryByteMedium;
using testing::ReadWhole;
using testing::PatternBytes;

constexpr std::uint64_t kMiB = 1u << 20;
const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2024, 5, 17, 13, 45, 30}));

// The flag `replace` is off unless a test asks for it, so putting a file over an existing one by
// mistake fails instead of hiding in the setup.
Outcome Put(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> content, bool replace = false) {
  return testing::PutBytes(volume, path, std::move(content), {.attributes = kFatxArchive, .times = kTimes}, replace);
}

// A volume's bytes with the means to damage them where a test says.
struct Unit {
  explicit Unit(std::uint64_t size = 8 * kMiB) : bytes(testing::FormattedUnit(size, 7)) {}
  // Runs `change` on the volume opened for a change and keeps what it wrote.
  void Change(const std::function<void(FatxVolume&)>& change) {
    MemoryByteMedium medium(bytes);
    FatxVolume volume;
    // If the open fails, the ASSERT returns before `change` runs and the bytes stay as they were.
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    change(volume);
    bytes = medium.Bytes();
  }
  FatxEntry Stat(const std::string& path) {
    // Opening for reading is what lets this work on a unit that has already been damaged, where an
    // open for a change would be refused.
    MemoryByteMedium medium(bytes);
    FatxVolume volume;
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
    FatxEntry entry;
    EXPECT_TRUE(volume.Stat(path, entry).ok()) << path;
    // The other helpers call Stat("/") just for this assignment, as they need the geometry to turn
    // a cluster number into an offset.
    geometry = volume.Geometry();
    return entry;
  }
  // The offset of the entry `name` in the first cluster of the folder `folder`.
  std::size_t EntryOffset(const std::string& folder, const std::string& name) {
    // The root has no entry in a parent folder to look up; it is always cluster 1.
    const std::uint32_t cluster = folder == "/" ? 1 : Stat(folder).firstCluster;
    Stat("/");
    const auto at = static_cast<std::size_t>(geometry.ClusterOffset(cluster));
    // Entries are 64 bytes, so a cluster of 16384 has 256 slots. A folder that has grown beyond
    // its first cluster is searched in that one alone.
    for (std::size_t slot = at; slot < at + geometry.clusterBytes; slot += 64) {
      // Byte 0 of a slot holds the name's length and the name begins at byte 2. Comparing the
      // length first keeps a name from matching a longer one that starts with it; letter case must
      // match.
      if (bytes[slot] == name.size() && std::memcmp(&bytes[slot + 2], name.data(), name.size()) == 0) return slot;
    }
    // The failure is recorded first; the 0 merely gives the caller a value to go on with.
    ADD_FAILURE() << name << " not in " << folder;
    return 0;
  }
  // The table is treated as two-byte entries, so cluster 5 is at ten bytes past the table's start.
  // That holds for the sizes used here; a volume with four-byte entries would need another stride.
  void SetTable(std::uint32_t cluster, std::uint16_t value) {
    Stat("/");
    WriteLe16(&bytes[static_cast<std::size_t>(geometry.TableOffset() + cluster * 2)], value);
  }
  std::uint16_t Table(std::uint32_t cluster) {
    Stat("/");
    return ReadLe16(&bytes[static_cast<std::size_t>(geometry.TableOffset() + cluster * 2)]);
  }
  std::vector<std::uint8_t> bytes;
  // Empty until the first Stat, so code that uses it has to call Stat beforehand.
  FatxGeometry geometry;
};

// /dir/in.bin, /x.bin (three clusters), /a.bin, /b.bin, /one.txt, /two.txt, /r.txt, /other/
Unit SoundUnit() {
  Unit unit;
  unit.Change([](FatxVolume& v) {
    ASSERT_TRUE(v.MakeFolder("/dir", kTimes).ok());
    ASSERT_TRUE(Put(v, "/dir/in.bin", PatternBytes(20000, 1)).ok());
    ASSERT_TRUE(Put(v, "/x.bin", PatternBytes(40000, 2)).ok());
    ASSERT_TRUE(Put(v, "/a.bin", PatternBytes(100, 3)).ok());
    ASSERT_TRUE(Put(v, "/b.bin", PatternBytes(30000, 4)).ok());
    ASSERT_TRUE(Put(v, "/one.txt", PatternBytes(10, 5)).ok());
    ASSERT_TRUE(Put(v, "/two.txt", PatternBytes(10, 6)).ok());
    ASSERT_TRUE(Put(v, "/r.txt", PatternBytes(10, 7)).ok());
    ASSERT_TRUE(v.MakeFolder("/other", kTimes).ok());
  });
  return unit;
}

// The change is made to a sound unit and should be the one thing wrong with it, so that the path
// named in the refusal is known in advance.
struct Damage {
  const char* what;
  std::function<void(Unit&)> apply;
  const char* firstDamaged;  // the path a refusal names
};

// Within an entry, byte 1 holds the attributes, byte 2 starts the name and byte 44 the first
// cluster. The expected path shows the name as damaged: offset 2 + 3 is the dot of one.txt, which
// gives /one:txt.
const Damage kDamage[] = {
    {"a chain broken in its middle",
     [](Unit& u) {
       // The file has three clusters. The first one's table entry gives the second, and marking
       // that one free breaks the chain after two of the three that 40000 bytes need.
       const std::uint32_t first = u.Stat("/x.bin").firstCluster;
       u.SetTable(u.Table(first), 0);
     },
     "/x.bin"},
    {"a file's chain run into another's",
     [](Unit& u) { u.SetTable(u.Stat("/a.bin").firstCluster, static_cast<std::uint16_t>(u.Stat("/b.bin").firstCluster)); },
     "/b.bin"},
    {"a file whose first cluster is its folder's",
     [](Unit& u) {
       // The file now starts in the cluster that holds its own folder's entries, so writing or
       // freeing the file's contents would hit the folder itself.
       const std::uint32_t folder = u.Stat("/dir").firstCluster;
       WriteLe32(&u.bytes[u.EntryOffset("/dir", "in.bin") + 44], folder);
     },
     "/dir/in.bin"},
    {"a name FATX does not allow", [](Unit& u) { u.bytes[u.EntryOffset("/", "one.txt") + 2 + 3] = ':'; }, "/one:txt"},
    {"a name twice but for letter case",
     [](Unit& u) { std::memcpy(&u.bytes[u.EntryOffset("/", "two.txt") + 2], "ONE.TXT", 7); }, "/ONE.TXT"},
    {"a folder that lost its folder bit", [](Unit& u) { u.bytes[u.EntryOffset("/", "dir") + 1] = 0; }, "/dir"},
};

TEST(FatxVolumeSafetyTest, ADamagedVolumeIsReadButNeverChanged) {
  for (const Damage& damage : kDamage) {
    SCOPED_TRACE(damage.what);
    Unit unit = SoundUnit();
    damage.apply(unit);
    const std::vector<std::uint8_t> damaged = unit.bytes;
    // One medium serves the whole case, so the count of writes near the end covers the refused
    // open, the refused changes and the repair together.
    MemoryByteMedium medium(damaged);
    FatxVolume volume;
    const Outcome refused = volume.Open(medium, FatxVolume::Mode::Change);
    EXPECT_EQ(refused.status, Status::DamagedNotChanged);
    EXPECT_EQ(refused.path, damage.firstDamaged);

    // Opened for a repair, it takes no other change; the repair refuses too.
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Repair).ok());
    // On a sound unit each of these would succeed: /r.txt exists, /other is empty and there is
    // room. That leaves the damage as the reason for refusal, even for changes that don't touch
    // the damaged entry.
    const std::function<Outcome()> changes[] = {
        [&] { return Put(volume, "/new.bin", PatternBytes(50000, 9)); },
        [&] { return Put(volume, "/r.txt", PatternBytes(50000, 9), true); },
        [&] { return volume.MakeFolder("/new", kTimes); },
        [&] { return volume.Remove("/r.txt", false); },
        [&] { return volume.Remove("/other", true); },
        [&] { return volume.SetTimes("/r.txt", FatxTimes{}); },
        [&] { return volume.SetAttributes("/r.txt", kFatxHidden); },
    };
    for (const auto& change : changes) {
      const Outcome outcome = change();
      EXPECT_EQ(outcome.status, Status::DamagedNotChanged);
      EXPECT_EQ(outcome.path, damage.firstDamaged);
    }
    FatxRepairResult repaired;
    // A repair frees clusters; it does not mend a broken chain or a bad name. Freeing by a table
    // that cannot be relied on could take clusters a file still needs, so it refuses as well.
    EXPECT_EQ(volume.Repair(repaired).status, Status::VolumeDamaged);
    EXPECT_EQ(medium.Writes(), 0u);
    EXPECT_TRUE(medium.Bytes() == damaged);

    // Read, what is whole reads back.
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
    // None of the damage cases touches /r.txt, so it must read back in each of them.
    EXPECT_EQ(ReadWhole(volume, "/r.txt"), PatternBytes(10, 7));
  }
}

TEST(FatxVolumeSafetyTest, LostClustersAndRemarksDoNotStopAChange) {
  Unit unit = SoundUnit();
  // A hundred clusters past the root's; SoundUnit fills thirteen besides the root.
  const std::uint32_t spare = unit.Stat("/").firstCluster + 100;
  unit.SetTable(spare, 0xFFFF);                                              // lost
  // 100 bytes need one cluster, and the chain now has a second. That cluster is surplus but still
  // reached from an entry, which makes it a remark rather than damage.
  unit.SetTable(unit.Stat("/a.bin").firstCluster, static_cast<std::uint16_t>(spare + 1));  // a chain too long
  unit.SetTable(spare + 1, 0xFFFF);
  MemoryByteMedium medium(unit.bytes);
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  // 50000 bytes take four clusters, and the volume must find them without using the lost one's
  // neighbour that /a.bin now holds.
  ASSERT_TRUE(Put(volume, "/new.bin", PatternBytes(50000, 9)).ok());
  const FatxCheckResult check = CheckBytes(medium.Bytes());
  EXPECT_TRUE(check.OnlyLostClusters());
  // The one remark is the long chain of /a.bin: the change neither shortened it nor added another.
  EXPECT_EQ(check.remarks, 1u);
  EXPECT_EQ(ReadWhole(volume, "/new.bin"), PatternBytes(50000, 9));
  EXPECT_EQ(ReadWhole(volume, "/a.bin"), PatternBytes(100, 3));
}

// What `write --force` of a 32 MB image leaves on a bigger stick: the 32 MB
// layout, then zeros. Its root lies after a 4096-byte table, not after the
// table the medium's size needs.
TEST(FatxVolumeSafetyTest, ASmallerLayoutIsReadAndChangedInItsOwnLayout) {
  for (const std::uint64_t size : {64 * kMiB, 128 * kMiB}) {
    SCOPED_TRACE(size);
    Unit unit(32 * kMiB);
    unit.Change([](FatxVolume& v) { ASSERT_TRUE(Put(v, "/note.txt", PatternBytes(30000, 1)).ok()); });
    // The added zeros stand beyond the 32 MiB layout. A volume that worked out its table from the
    // medium's size would expect 8192 bytes or more and look for the root too far on.
    unit.bytes.resize(static_cast<std::size_t>(size), 0);
    MemoryByteMedium medium(unit.bytes);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
    std::vector<FatxEntry> listed;
    ASSERT_TRUE(volume.List("/", listed).ok());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "note.txt");
    EXPECT_EQ(volume.Geometry().tableBytes, 4096u);
    // 4096 bytes hold 2048 two-byte entries, numbered from 0. Entry 0 is the media entry, so
    // clusters run from 1 to 2047.
    EXPECT_EQ(volume.Geometry().lastCluster, 2047u) << "a 4096-byte table numbers 2047 clusters";

    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    // The three in use are the root's cluster and the two that 30000 bytes take.
    EXPECT_EQ(volume.FreeClusters(), 2047u - 3u);
    ASSERT_TRUE(Put(volume, "/other.bin", PatternBytes(100000, 2)).ok());
    ASSERT_TRUE(volume.MakeFolder("/game", kTimes).ok());
    // A file as large as what is left fills the layout, and not a cluster beyond it.
    const std::uint64_t left = volume.FreeBytes();
    ASSERT_TRUE(Put(volume, "/game/fill.bin", PatternBytes(static_cast<std::size_t>(left), 3)).ok());
    // Even one byte needs a whole cluster, so this shows that none is left although the medium
    // goes on far beyond.
    EXPECT_EQ(Put(volume, "/more", PatternBytes(1, 4)).status, Status::VolumeFull);

    const FatxCheckResult check = CheckBytes(medium.Bytes());
    EXPECT_EQ(check.damage, 0u);
    EXPECT_EQ(check.tableBytes, 4096u);
    EXPECT_EQ(check.files, 3u);
    EXPECT_EQ(ReadWhole(volume, "/note.txt"), PatternBytes(30000, 1));
    EXPECT_EQ(ReadWhole(volume, "/other.bin"), PatternBytes(100000, 2));
    // A write past the layout would not show in the check, which looks at the 4096-byte table's
    // clusters, so the rest of the medium is compared directly.
    EXPECT_TRUE(std::all_of(medium.Bytes().begin() + static_cast<std::ptrdiff_t>(32 * kMiB), medium.Bytes().end(),
                            [](std::uint8_t b) { return b == 0; }))
        << "nothing written past the layout";
  }
}

// Other FATX writers leave an empty file that owns a cluster: a remark.
TEST(FatxVolumeSafetyTest, AnEmptyFileKeepsTheClusterItNamesUntilItGoes) {
  // The state is built by hand because this engine gives an empty file no cluster. The number of
  // the owned cluster is passed back so that tests can look up its table entry later.
  const auto unitWithOwningEmptyFile = [](std::uint32_t& owned) {
    Unit unit = SoundUnit();
    unit.Change([](FatxVolume& v) { ASSERT_TRUE(Put(v, "/empty", {}).ok()); });
    owned = unit.Stat("/other").firstCluster + 50;
    // The end-of-chain mark makes it a proper chain of one cluster, so the file's size of 0 is the
    // one thing that doesn't fit.
    unit.SetTable(owned, 0xFFFF);
    WriteLe32(&unit.bytes[unit.EntryOffset("/", "empty") + 44], owned);
    return unit;
  };
  std::uint32_t owned = 0;
  {
    Unit unit = unitWithOwningEmptyFile(owned);
    ASSERT_EQ(CheckBytes(unit.bytes).remarks, 1u);
    MemoryByteMedium medium(unit.bytes);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Repair).ok());
    FatxRepairResult result;
    ASSERT_TRUE(volume.Repair(result).ok());
    // The cluster is neither lost, as an entry names it, nor to be trimmed as surplus, so both
    // counts stay at 0.
    EXPECT_EQ(result.lostFreed + result.surplusFreed, 0u);
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    // Sixty clusters are more than the fifty between /other and the owned one, so a file laid out
    // in a row from there would run into it if it were taken for free.
    ASSERT_TRUE(Put(volume, "/new.bin", PatternBytes(16384 * 60, 5)).ok());
    const FatxCheckResult check = CheckBytes(medium.Bytes());
    EXPECT_EQ(check.damage, 0u) << "the new file took no cluster the empty file names";
  }
  // These are the three ways the old entry goes: removed, replaced by a file with contents, and
  // replaced by another empty one. In the last the size stays 0, so deciding by size alone whether
  // there is something to free would leak the cluster.
  const std::function<Outcome(FatxVolume&)> removals[] = {
      [](FatxVolume& v) { return v.Remove("/empty", false); },
      [](FatxVolume& v) { return Put(v, "/empty", PatternBytes(5, 6), true); },
      [](FatxVolume& v) { return Put(v, "/empty", {}, true); },
  };
  for (const auto& remove : removals) {
    Unit unit = unitWithOwningEmptyFile(owned);
    unit.Change([&](FatxVolume& v) { ASSERT_TRUE(remove(v).ok()); });
    // 0 marks a free cluster. If the entry went but the mark stayed, the cluster would be lost.
    EXPECT_EQ(unit.Table(owned), 0u);
    const FatxCheckResult check = CheckBytes(unit.bytes);
    EXPECT_EQ(check.damage + check.remarks, 0u);
  }
}

}  // namespace
}  // namespace kallowen
