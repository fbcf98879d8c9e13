// SPDX-License-Identifier: GPL-3.0-or-later
// The FATX volume engine on media in memory: the bytes a format writes, what
// the volume lists and reads back, and each refusal with nothing changed.
#include <gtest/gtest.h>

#include <map>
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
using testing::MemorySink;
using testing::MemorySource;
using testing::PatternBytes;

constexpr std::uint64_t kMiB = 1u << 20;
const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2024, 5, 17, 13, 45, 30}));

// Reads a field at a byte offset of the medium; the four bytes from `at` on must lie within the
// vector.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) { return ReadLe32(&bytes[static_cast<std::size_t>(at)]); }

// The range is half open: `to` itself is not looked at, so neighbouring ranges can be checked
// without overlap, and an empty range counts as true.
bool AllAre(const std::vector<std::uint8_t>& bytes, std::uint64_t from, std::uint64_t to, std::uint8_t value) {
  for (std::uint64_t i = from; i < to; ++i) {
    if (bytes[static_cast<std::size_t>(i)] != value) return false;
  }
  return true;
}

// A fresh volume of `bytes` in the convention the check reads, opened for change.
struct Fixture {
  explicit Fixture(std::uint64_t bytes = 8 * kMiB) : medium(testing::FormattedUnit(bytes, 7)) {
    // A constructor cannot use ASSERT, which returns a value-less failure from a function, so a
    // failed open is recorded and the test goes on.
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  }
  Outcome Put(const std::string& path, std::vector<std::uint8_t> content, bool replace = false) {
    return testing::PutBytes(volume, path, std::move(content), {.attributes = kFatxArchive, .times = kTimes}, replace);
  }
  std::vector<std::uint8_t> Read(const std::string& path) { return testing::ReadWhole(volume, path); }
  // The order of these two members matters: the medium is built before the constructor opens the
  // volume on it, and it is destroyed after the volume.
  MemoryByteMedium medium;
  FatxVolume volume;
};

// A medium of any size that keeps only what was written, in 64 KiB pieces;
// the rest reads as `fill`, an old volume's leftovers.
class SparseMedium final : public ByteMedium {
 public:
  SparseMedium(std::uint64_t sizeBytes, std::uint8_t fill) : size_(sizeBytes), fill_(fill) {}
  std::uint64_t SizeBytes() const override { return size_; }
  // Working byte by byte lets a range cross pieces without a special case: ten bytes from offset
  // 65530 take six from piece 0 and four from piece 1. Pieces never written are not created by
  // reading.
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    for (std::size_t i = 0; i < into.size(); ++i) {
      const auto piece = pieces_.find((offset + i) / kPiece);
      into[i] = piece == pieces_.end() ? fill_ : piece->second[(offset + i) % kPiece];
    }
    return Outcome::Success();
  }
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // try_emplace leaves an existing piece alone and otherwise adds an empty vector. A new one
      // must be given its full length and the fill at once, so that bytes around the written ones
      // still read as leftovers.
      auto [piece, added] = pieces_.try_emplace((offset + i) / kPiece);
      if (added) piece->second.assign(kPiece, fill_);
      piece->second[(offset + i) % kPiece] = bytes[static_cast<std::size_t>(i)];
    }
    return Outcome::Success();
  }
  Outcome Flush() override { return Outcome::Success(); }
  // The range excludes `to`, and it is held in memory whole, so it suits the start of a large
  // medium and not its full length.
  std::vector<std::uint8_t> Range(std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
    EXPECT_TRUE(ReadAt(from, bytes).ok());
    return bytes;
  }

 private:
  // A small piece keeps the memory in proportion to what was written, which is what makes a 64 GiB
  // medium possible in a test.
  static constexpr std::uint64_t kPiece = 65536;
  std::uint64_t size_;
  std::uint8_t fill_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> pieces_;
};

// The medium starts out full of 0xAB rather than zeros, so that an area the format forgets to
// clear is told from one it has written as zero.
TEST(FatxFormatTest, WritesTheMemoryUnitLayoutOverWhatWasThere) {
  struct Case {
    std::uint64_t mediumBytes;
    std::uint64_t tableBytes;
    std::uint32_t entryBytes;
  };
  // The table has one entry per 16384-byte cluster, rounded up to 4096 bytes. 64'000'000 bytes are
  // about 3907 clusters, or 7814 bytes, which rounds to 8192. At 1023 MiB there are 65472 clusters
  // and two-byte entries; at 1024 MiB there are 65536, and entries take four bytes, giving 262144.
  for (const Case c : {Case{8 * kMiB, 4096, 2}, Case{32 * kMiB, 4096, 2}, Case{64 * kMiB, 8192, 2},
                       Case{256 * kMiB, 32768, 2}, Case{64'000'000, 8192, 2}, Case{1023 * kMiB, 131072, 2},
                       Case{1024 * kMiB, 262144, 4}, Case{std::uint64_t{64} << 30, 16 * kMiB, 4}}) {
    SCOPED_TRACE(c.mediumBytes);
    SparseMedium medium(c.mediumBytes, 0xAB);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 0x12345678}).ok());
    // The header takes 4096 bytes, the table follows and then the root's cluster. For 8 MiB that
    // is 4096 + 4096 + 16384 = 24576. One byte more is read so that the first untouched one can be
    // checked.
    const std::uint64_t rootEnd = 4096 + c.tableBytes + kStickClusterBytes;
    const std::vector<std::uint8_t> bytes = medium.Range(0, rootEnd + 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FATX");
    EXPECT_EQ(Le32(bytes, 4), 0x12345678u);
    EXPECT_EQ(Le32(bytes, 8), 4u);   // 4 sectors of 4096 bytes
    EXPECT_EQ(Le32(bytes, 12), 1u);  // root cluster
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(bytes[17], 0);
    EXPECT_TRUE(AllAre(bytes, 18, 4096, 0xFF));
    // Two entries are in use on a fresh volume, the media entry and the root's, so the part that
    // is not zero is 2 * 2 or 2 * 4 bytes.
    const std::uint64_t head = c.entryBytes == 2 ? 4 : 8;
    // Numbers are stored with the low byte first, so F8 followed by FF bytes is 0xFFF8 in a
    // two-byte entry and 0xFFFFFFF8 in a four-byte one.
    EXPECT_EQ(bytes[4096], 0xF8) << "the media entry";
    EXPECT_TRUE(AllAre(bytes, 4097, 4096 + head, 0xFF)) << "the media entry, the root's end of chain";
    EXPECT_TRUE(AllAre(bytes, 4096 + head, rootEnd, 0x00)) << "the rest of the table and the root zero";
    EXPECT_EQ(bytes[static_cast<std::size_t>(rootEnd)], 0xAB) << "nothing past the root cluster written";

    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
    EXPECT_EQ(volume.Geometry().tableBytes, c.tableBytes);
    EXPECT_EQ(volume.Geometry().entryBytes, c.entryBytes);
    // Clusters are numbered from 1 and the root has the first, so one fewer than the last number
    // is free.
    EXPECT_EQ(volume.FreeClusters(), volume.Geometry().lastCluster - 1);
    std::vector<FatxEntry> root;
    ASSERT_TRUE(volume.List("/", root).ok());
    EXPECT_TRUE(root.empty());
  }
}

TEST(FatxFormatTest, RandomVolumeIdsAndRefusedSizes) {
  // Neither call passes an id, so each format has to choose its own.
  MemoryByteMedium a(8 * kMiB), b(8 * kMiB);
  ASSERT_TRUE(FormatFatx(a).ok());
  ASSERT_TRUE(FormatFatx(b).ok());
  EXPECT_NE(Le32(a.Bytes(), 4), Le32(b.Bytes(), 4));

  // One byte short of 8 MiB, the smallest size formatted in these tests. The size has to be judged
  // before the first write, or a refused medium would lose what it held.
  MemoryByteMedium small(8 * kMiB - 1, 0xAB);
  EXPECT_EQ(FormatFatx(small).status, Status::BadMediumSize);
  EXPECT_EQ(small.Writes(), 0u);
}

TEST(FatxFormatTest, TheCheckFindsAFreshVolumeConsistent) {
  for (const std::uint64_t size : {8 * kMiB, 32 * kMiB, 64 * kMiB}) {
    MemoryByteMedium medium(size);
    ASSERT_TRUE(FormatFatx(medium).ok());
    const FatxCheckResult result = CheckBytes(medium.Bytes());
    EXPECT_TRUE(result.findings.empty()) << size;
    // The root is not counted as a folder, so a fresh volume has none.
    EXPECT_EQ(result.files + result.folders, 0u);
  }
}

// Each case checks both directions: the packed values that a civil time gives, and the civil time
// those values give back, which may differ from the one put in.
TEST(FatxTimeTest, StampsCountYearsFrom2000InTwoSecondSteps) {
  struct Case {
    CivilTime civil;
    std::uint16_t date;
    std::uint16_t time;
    CivilTime back;
  };
  // The date is year - 2000 shifted by 9, the month by 5, then the day, so 1 January 2000 is 1 <<
  // 5 | 1 = 0x0021. The time holds half the seconds: 31 becomes 15 and comes back as 30. Seven
  // bits of year end at 2127, and times outside the span become the nearest end instead of
  // wrapping round.
  const Case cases[] = {
      {{2000, 1, 1, 0, 0, 0}, 0x0021, 0x0000, {2000, 1, 1, 0, 0, 0}},
      {{2024, 5, 17, 13, 45, 31}, static_cast<std::uint16_t>(24 << 9 | 5 << 5 | 17),
       static_cast<std::uint16_t>(13 << 11 | 45 << 5 | 15), {2024, 5, 17, 13, 45, 30}},
      {{2127, 12, 31, 23, 59, 59}, static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31),
       static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29), {2127, 12, 31, 23, 59, 58}},
      {{1999, 12, 31, 23, 59, 59}, 0x0021, 0x0000, {2000, 1, 1, 0, 0, 0}},  // before FATX's epoch
      {{2200, 6, 1, 0, 0, 0}, static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31),
       static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29), {2127, 12, 31, 23, 59, 58}},
  };
  for (const Case& c : cases) {
    const FatxStamp stamp = FatxStamp::FromCivil(c.civil);
    EXPECT_EQ(stamp.date, c.date) << c.civil.year;
    EXPECT_EQ(stamp.time, c.time) << c.civil.year;
    EXPECT_EQ(stamp.ToCivil(), c.back) << c.civil.year;
  }
}

// The bytes are checked at fixed offsets, without the engine's own reader, so a mistake made alike
// in writing and reading would still be found.
TEST(FatxVolumeTest, EntriesAreStoredAsTheFormatSays) {
  Fixture f;
  ASSERT_TRUE(f.volume.MakeFolder("/4d530004", kTimes).ok());
  // 16385 is one byte more than a cluster, so the file's chain has exactly one link to follow.
  ASSERT_TRUE(f.Put("/4d530004/TitleMeta.xbx", PatternBytes(16385)).ok());
  const FatxGeometry& g = f.volume.Geometry();
  const std::vector<std::uint8_t>& bytes = f.medium.Bytes();
  const std::uint64_t root = g.ClusterOffset(1);
  EXPECT_EQ(bytes[static_cast<std::size_t>(root)], 8);
  EXPECT_EQ(bytes[static_cast<std::size_t>(root + 1)], kFatxFolder);
  EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(root) + 2,
                        bytes.begin() + static_cast<std::ptrdiff_t>(root) + 10), "4d530004");
  // The name field has 42 bytes from offset 2 to 44. Eight are used here, and the rest must be
  // 0xFF rather than zero.
  EXPECT_TRUE(AllAre(bytes, root + 10, root + 44, 0xFF)) << "the name's unused bytes";
  const std::uint32_t folder = Le32(bytes, root + 44);
  // A folder's size is stored as 0; how far it extends is known from its chain.
  EXPECT_EQ(Le32(bytes, root + 48), 0u);
  // The time is in the upper half and the date in the lower, which puts the date first on the
  // medium.
  EXPECT_EQ(Le32(bytes, root + 52), std::uint32_t{kTimes.modified.time} << 16 | kTimes.modified.date);
  // A length byte of 0 marks the end of the listing, so whatever follows in the cluster is not
  // read as entries.
  EXPECT_EQ(bytes[static_cast<std::size_t>(root + 64)], 0) << "the listing ends after one entry";

  const std::uint64_t file = g.ClusterOffset(folder);
  EXPECT_EQ(bytes[static_cast<std::size_t>(file)], 13);
  EXPECT_EQ(Le32(bytes, file + 48), 16385u);
  const std::uint32_t first = Le32(bytes, file + 44);
  // The first cluster's table entry holds the number of the second, and the second's holds the end
  // mark. The two-byte read fits an 8 MiB volume.
  const std::uint32_t second = ReadLe16(&bytes[static_cast<std::size_t>(g.TableOffset() + first * 2)]);
  EXPECT_EQ(ReadLe16(&bytes[static_cast<std::size_t>(g.TableOffset() + second * 2)]), 0xFFFF) << "two clusters, then the end";
  EXPECT_EQ(ReadLe16(&bytes[static_cast<std::size_t>(g.TableOffset() + folder * 2)]), 0xFFFF);
  EXPECT_EQ(f.Read("/4D530004/titlemeta.XBX"), PatternBytes(16385)) << "names match regardless of case";
}

TEST(FatxVolumeTest, ReadsBackWhatWasPutAcrossSizesAndReplaces) {
  Fixture f;
  // The sizes lie on both sides of a cluster's edge: 16383 and 16384 take one cluster and 16385
  // takes two. Size 0 has no contents to store, and the last size spans many clusters and ends
  // partway into one.
  for (const std::size_t size : {0, 1, 16383, 16384, 16385, 5 * 16384 + 7, 3 * 1024 * 1024 + 5}) {
    const std::string path = "/f" + std::to_string(size);
    ASSERT_TRUE(f.Put(path, PatternBytes(size, static_cast<std::uint8_t>(size))).ok()) << size;
    EXPECT_EQ(f.Read(path), PatternBytes(size, static_cast<std::uint8_t>(size))) << size;
  }
  // Taken after the loop, so that just the replacement below changes it.
  const std::uint32_t free = f.volume.FreeClusters();
  ASSERT_TRUE(f.Put("/f16385", PatternBytes(40000, 9), true).ok());
  // The new contents are longer than the old and have another seed, so bytes left over from the
  // old file would not pass for the new.
  EXPECT_EQ(f.Read("/f16385"), PatternBytes(40000, 9));
  EXPECT_EQ(f.volume.FreeClusters(), free - 1) << "three clusters for the two it had";
  FatxEntry entry;
  ASSERT_TRUE(f.volume.Stat("/f16385", entry).ok());
  EXPECT_EQ(entry.sizeBytes, 40000u);
  EXPECT_EQ(entry.times, kTimes);
  EXPECT_TRUE(CheckBytes(f.medium.Bytes()).findings.empty());
}

TEST(FatxVolumeTest, NamesOutsideTheAllowedSetOrLengthAreRefused) {
  Fixture f;
  // 43 letters is one too many. The name with a zero byte is given its length, because built from
  // the literal alone it would end at the zero and become the allowed name "a".
  const std::string bad[] = {"", std::string(43, 'a'), "a*b", "what?", "a:b", "a\\b", "a\"b", "<a>", "a|b",
                             "caf\xc3\xa9", std::string("a\0b", 3), "a\tb", ".", ".."};
  for (const std::string& name : bad) {
    EXPECT_FALSE(IsValidFatxName(name)) << name;
    // An empty name after the slash would be the root's path, which is another case than a bad
    // name.
    if (name.empty()) continue;
    EXPECT_EQ(f.Put("/" + name, {1}).status, Status::BadName) << name;
    EXPECT_EQ(f.volume.MakeFolder("/" + name, kTimes).status, Status::BadName) << name;
  }
  // The first is exactly the longest name allowed; the second has the allowed punctuation, with a
  // space, digits and letters.
  for (const std::string& good : {std::string(42, 'Z'), std::string("!#$%&'()-.@[]^_`{}~ 09az")}) {
    EXPECT_TRUE(f.Put("/" + good, {1}).ok()) << good;
  }
  std::string deep;
  // Each level adds a slash and 39 letters, 40 bytes, so six levels reach 240, which is accepted.
  // Adding "/x" makes 242, which is refused though the name itself is fine.
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(39, static_cast<char>('a' + i));
    ASSERT_TRUE(f.volume.MakeFolder(deep, kTimes).ok()) << deep.size();  // 240 bytes at the last
  }
  EXPECT_EQ(f.volume.MakeFolder(deep + "/x", kTimes).status, Status::PathTooLong);
}

// The setup is finished before the bytes and the count of writes are taken, so both describe the
// refusals alone.
TEST(FatxVolumeTest, RefusalsChangeNothing) {
  Fixture f;
  ASSERT_TRUE(f.volume.MakeFolder("/dir", kTimes).ok());
  ASSERT_TRUE(f.Put("/dir/file", PatternBytes(100)).ok());
  // 8 MiB is at most 512 clusters. With 400 of them here, the 200 asked for below cannot fit, not
  // even when the single cluster of /dir/file is given back.
  ASSERT_TRUE(f.Put("/big", PatternBytes(16384 * 400)).ok());
  const std::vector<std::uint8_t> before = f.medium.Bytes();
  const std::uint64_t writes = f.medium.Writes();

  // The source claims 4 GiB but holds no bytes. That is one more than the largest size a 32-bit
  // field can store.
  MemorySource huge({}, std::uint64_t{4} << 30);
  struct Case {
    const char* what;
    std::function<Outcome()> run;
    Status status;
    std::string path;
  };
  // The expected path is the part that caused the refusal, in the caller's spelling: for
  // /none/file it is the missing folder /none, and for /dir/file/x it is the file that stands
  // where a folder is needed.
  const Case cases[] = {
      {"same name", [&] { return f.volume.MakeFolder("/DIR", kTimes); }, Status::AlreadyExists, "/DIR"},
      {"file over file", [&] { return f.Put("/dir/FILE", {1}); }, Status::AlreadyExists, "/dir/FILE"},
      {"file over folder", [&] { return f.Put("/dir", {1}, true); }, Status::IsAFolder, "/dir"},
      {"no parent", [&] { return f.Put("/none/file", {1}); }, Status::NotFound, "/none"},
      {"file as folder", [&] { return f.Put("/dir/file/x", {1}); }, Status::NotAFolder, "/dir/file"},
      {"4 GiB",
       [&] { return f.volume.PutFile("/huge", huge, {}, false); }, Status::FileTooLarge, "/huge"},
      {"no room", [&] { return f.Put("/more", PatternBytes(16384 * 200)); }, Status::VolumeFull, "/more"},
      {"no room to replace", [&] { return f.Put("/dir/file", PatternBytes(16384 * 200), true); }, Status::VolumeFull,
       "/dir/file"},
      {"folder with contents", [&] { return f.volume.Remove("/dir", false); }, Status::FolderNotEmpty, "/dir"},
      {"missing", [&] { return f.volume.Remove("/dir/gone", true); }, Status::NotFound, "/dir/gone"},
      {"root", [&] { return f.volume.Remove("/", true); }, Status::BadName, "/"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = c.run();
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.path, c.path) << c.what;
  }
  // The source was never read, so the size was refused from what the source claims, before any
  // copying began.
  EXPECT_EQ(huge.Reads(), 0u);
  EXPECT_EQ(f.medium.Writes(), writes);
  EXPECT_TRUE(f.medium.Bytes() == before);

  // A second volume on the same medium, opened for reading, tries changes that would be possible
  // if it were open for a change.
  FatxVolume reader;
  ASSERT_TRUE(reader.Open(f.medium, FatxVolume::Mode::Read).ok());
  MemorySource one({1});
  EXPECT_EQ(reader.PutFile("/x", one, {}, false).status, Status::ReadOnlyVolume);
  EXPECT_EQ(reader.Remove("/big", false).status, Status::ReadOnlyVolume);
  MemorySink sink;
  EXPECT_EQ(reader.ReadFile("/dir", sink).status, Status::IsAFolder);
  std::vector<FatxEntry> entries;
  EXPECT_EQ(reader.List("/big", entries).status, Status::NotAFolder);
}

TEST(FatxVolumeTest, TheRootHolds4096EntriesAndOtherFoldersGrow) {
  Fixture f(32 * kMiB);
  ASSERT_TRUE(f.volume.MakeFolder("/sub", kTimes).ok());
  // Empty files take no clusters, so the entries are the only load on the volume. At 256 entries a
  // cluster, 600 make /sub grow to three.
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(f.Put("/sub/" + std::to_string(i), {}).ok()) << i;
  // Counting starts at 1 because /sub already has one of the root's 4096 entries.
  for (int i = 1; i < 4096; ++i) ASSERT_TRUE(f.Put("/" + std::to_string(i), {}).ok()) << i;
  EXPECT_EQ(f.Put("/4096", {}).status, Status::FolderFull);
  // The limit is on entries of either kind, so a folder is refused just as a file is.
  EXPECT_EQ(f.volume.MakeFolder("/other", kTimes).status, Status::FolderFull);
  std::vector<FatxEntry> entries;
  ASSERT_TRUE(f.volume.List("/", entries).ok());
  EXPECT_EQ(entries.size(), 4096u);
  ASSERT_TRUE(f.volume.List("/sub", entries).ok());
  // The same vector is used for both listings, so 600 also shows that List replaces what was in it
  // rather than adding to it.
  EXPECT_EQ(entries.size(), 600u);
  // A deleted slot is taken again.
  ASSERT_TRUE(f.volume.Remove("/17", false).ok());
  EXPECT_TRUE(f.Put("/4096", {}).ok());
  const FatxCheckResult check = CheckBytes(f.medium.Bytes());
  EXPECT_TRUE(check.findings.empty());
  // The root's 4096 entries are 4095 files and /sub, and /sub has another 600. Removing /17 and
  // adding /4096 leaves the sum as it was.
  EXPECT_EQ(check.files, 4096u - 1 + 600u);
}

TEST(FatxVolumeTest, RemovingATreeFreesEveryClusterItHeld) {
  Fixture f;
  const std::uint32_t free = f.volume.FreeClusters();
  ASSERT_TRUE(f.volume.MakeFolder("/a", kTimes).ok());
  ASSERT_TRUE(f.volume.MakeFolder("/a/b", kTimes).ok());
  // 300 entries need two clusters for /a/b itself, so the removal has to free a folder's chain
  // beyond its first cluster. The first file is empty and has no cluster to free.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(f.Put("/a/b/" + std::to_string(i), PatternBytes(i * 7)).ok());
  ASSERT_TRUE(f.Put("/a/c", PatternBytes(50000)).ok());
  ASSERT_TRUE(f.Put("/keep", PatternBytes(20000)).ok());
  const std::uint32_t keep = f.volume.FreeClusters() + 0;
  ASSERT_TRUE(f.volume.Remove("/a", true).ok());
  // What remains in use is the two clusters of /keep, 20000 bytes; all that the tree and its
  // folders held is back.
  EXPECT_EQ(f.volume.FreeClusters(), free - 2);
  EXPECT_LT(keep, f.volume.FreeClusters());
  EXPECT_EQ(f.Read("/keep"), PatternBytes(20000));
  FatxEntry entry;
  EXPECT_EQ(f.volume.Stat("/a/b", entry).status, Status::NotFound);
  const FatxCheckResult check = CheckBytes(f.medium.Bytes());
  EXPECT_TRUE(check.findings.empty());
  EXPECT_EQ(check.files, 1u);
}

TEST(FatxVolumeTest, WalkVisitsFoldersBeforeTheirContents) {
  Fixture f;
  ASSERT_TRUE(f.volume.MakeFolder("/a", kTimes).ok());
  ASSERT_TRUE(f.volume.MakeFolder("/a/b", kTimes).ok());
  ASSERT_TRUE(f.Put("/a/b/x", {1, 2}).ok());
  ASSERT_TRUE(f.Put("/y", {3}).ok());
  std::vector<std::string> seen;
  ASSERT_TRUE(f.volume.Walk("/", [&](const std::string& path, const FatxEntry&) {
    seen.push_back(path);
    return true;
  }).ok());
  // The walk finishes a folder's list before it enters the folders in it, so /y comes ahead of
  // /a/b. The starting folder itself is not reported.
  EXPECT_EQ(seen, (std::vector<std::string>{"/a", "/y", "/a/b", "/a/b/x"}));
}

TEST(FatxVolumeTest, TimesAndAttributesChangeInPlace) {
  Fixture f;
  ASSERT_TRUE(f.Put("/x", PatternBytes(10)).ok());
  // Three different stamps, so that two stored in each other's place would be noticed. Their
  // seconds are even, as an odd one would come back a second lower.
  const FatxTimes later{FatxStamp::FromCivil({2030, 1, 2, 3, 4, 6}), FatxStamp::FromCivil({2001, 1, 1, 0, 0, 0}),
                        FatxStamp::FromCivil({2030, 1, 2, 3, 4, 8})};
  ASSERT_TRUE(f.volume.SetTimes("/x", later).ok());
  // The folder bit is passed on purpose. Storing it would turn the file's contents into a folder's
  // entries, so it has to be dropped while the hidden bit is kept.
  ASSERT_TRUE(f.volume.SetAttributes("/x", kFatxHidden | kFatxFolder).ok());
  FatxEntry entry;
  ASSERT_TRUE(f.volume.Stat("/x", entry).ok());
  EXPECT_EQ(entry.times, later);
  EXPECT_EQ(entry.attributes, kFatxHidden) << "a file stays a file";
  EXPECT_EQ(f.Read("/x"), PatternBytes(10));
}

TEST(FatxVolumeTest, ADamagedChainIsReportedNotFollowed) {
  Fixture f;
  ASSERT_TRUE(f.Put("/x", PatternBytes(40000)).ok());
  FatxEntry entry;
  ASSERT_TRUE(f.volume.Stat("/x", entry).ok());
  std::vector<std::uint8_t> bytes = f.medium.Bytes();
  // This is the table entry of the file's first cluster, the link to the second of its three.
  // Changing it damages the chain at its first step.
  const std::uint64_t at = f.volume.Geometry().TableOffset() + entry.firstCluster * 2;
  // Free, bad, past the last cluster, a loop onto itself.
  for (const std::uint32_t value : {0x0000u, 0xFFF7u, 0x7FFFu, entry.firstCluster}) {
    // Each value is written into a fresh copy, so one kind of damage does not carry over to the
    // next.
    std::vector<std::uint8_t> copy = bytes;
    WriteLe16(&copy[static_cast<std::size_t>(at)], value);
    MemoryByteMedium medium(copy);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
    MemorySink sink;
    // The entry itself is intact and the file can still be found; it is following its chain that
    // has to fail.
    EXPECT_EQ(volume.ReadFile("/x", sink).status, Status::VolumeDamaged) << value;
    // Nor is it changed: the open for a change refuses, naming the file.
    const Outcome refused = volume.Open(medium, FatxVolume::Mode::Change);
    EXPECT_EQ(refused.status, Status::DamagedNotChanged) << value;
    EXPECT_EQ(refused.path, "/x") << value;
    EXPECT_EQ(medium.Writes(), 0u);
  }
}

TEST(FatxVolumeTest, OpensOnlyAFatxVolume) {
  MemoryByteMedium blank(8 * kMiB);
  FatxVolume volume;
  // This medium was never formatted, so it has no FATX signature to find.
  EXPECT_EQ(volume.Open(blank, FatxVolume::Mode::Read).status, Status::NotFatx);
  MemoryByteMedium odd(8 * kMiB);
  ASSERT_TRUE(FormatFatx(odd).ok());
  std::vector<std::uint8_t> bytes = odd.Bytes();
  // The field at offset 8 holds the sectors in a cluster, which a format sets to 4. All else stays
  // as formatted, signature included, so the refusal rests on this value.
  WriteLe32(&bytes[8], 8);  // 8 sectors a cluster: no stick's layout
  MemoryByteMedium patched(bytes);
  EXPECT_EQ(volume.Open(patched, FatxVolume::Mode::Read).status, Status::NotFatx);
}

}  // namespace
}  // namespace kallowen
