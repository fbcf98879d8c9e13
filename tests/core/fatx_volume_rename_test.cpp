// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file in pieces, and moving entries on a FATX volume: each kind of
// move and refusal. Every kind of move cut at every write, and at every state
// a power cut may leave, is in the crash model's table (fatx_volume_crash_test.cpp).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::CheckBytes;
using testing::MemoryByteMedium;
using testing::ExpectOnlyLostClustersThenRepair;
using testing::FilesOn;
using testing::PatternBytes;

using Files = testing::FatxFiles;
const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 6, 7, 8, 9, 10}));

// Hidden is set besides the archive bit so that a move which rebuilt an entry with plain
// attributes would show when the attributes are compared afterwards.
Outcome Put(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> bytes) {
  return testing::PutBytes(volume, path, std::move(bytes), {kFatxArchive | kFatxHidden, kTimes});
}

// /a/file, /a/b/one, /a/b/two, /top, /empty (a folder), and /big: 70 files,
// more than one 4096-byte piece of a folder holds (64 entries).
std::vector<std::uint8_t> BaseVolume() {
  // The checks below are EXPECT and not ASSERT because a fatal assertion returns without a value,
  // which a function returning bytes cannot do.
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 2));
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  EXPECT_TRUE(volume.MakeFolder("/a", kTimes).ok());
  EXPECT_TRUE(volume.MakeFolder("/a/b", kTimes).ok());
  // With 16384-byte clusters the sizes cover different chains: 40000 bytes take three clusters
  // with the last partly filled, 16384 fill exactly one, 5 barely start one, and 70000 take five.
  EXPECT_TRUE(Put(volume, "/a/file", PatternBytes(40000, 1)).ok());
  EXPECT_TRUE(Put(volume, "/a/b/one", PatternBytes(16384, 2)).ok());
  EXPECT_TRUE(Put(volume, "/a/b/two", PatternBytes(5, 3)).ok());
  EXPECT_TRUE(Put(volume, "/top", PatternBytes(70000, 4)).ok());
  EXPECT_TRUE(volume.MakeFolder("/empty", kTimes).ok());
  EXPECT_TRUE(volume.MakeFolder("/big", kTimes).ok());
  // Put in order, f0 to f63 fill the first piece of the folder and f64 to f69 fall in the second,
  // which the move of f69 over f0 relies on. The seed differs per file, so contents that got mixed
  // up would show.
  for (int i = 0; i < 70; ++i) {
    EXPECT_TRUE(Put(volume, "/big/f" + std::to_string(i), PatternBytes(100, static_cast<std::uint8_t>(i))).ok());
  }
  return medium.Bytes();
}

// `path` after a move of `from` to `to`, or "" when the move leaves it alone.
std::string MovedPath(const std::string& path, const std::string& from, const std::string& to) {
  // A prefix alone is not enough: what follows it must be nothing or start with a slash. Moving /a
  // to /z turns /a/file into /z/file, while /big/f69 is left alone by a move of /big/f6, as the
  // rest is "9". The comparison is by exact letter case.
  if (path.rfind(from, 0) != 0) return {};
  const std::string rest = path.substr(from.size());
  return rest.empty() || rest[0] == '/' ? to + rest : std::string{};
}

// What `before` becomes when `from` is moved to `to`, replacing what was there.
Files AfterMove(const Files& before, const std::string& from, const std::string& to) {
  Files after;
  for (const auto& [path, bytes] : before) {
    // MovedPath with `to` given twice only asks whether the path is at or below the target.
    // Without this skip, moving /a/b/one over /a/b/two could store the moved bytes under /a/b/two
    // and then put the old ones back when that path's turn comes. A path that is itself being
    // moved is kept.
    if (!MovedPath(path, to, to).empty() && MovedPath(path, from, to).empty()) continue;  // replaced
    const std::string moved = MovedPath(path, from, to);
    after[moved.empty() ? path : moved] = bytes;
  }
  return after;
}

struct Move {
  const char* what;
  const char* from;
  const char* to;
  std::uint64_t writes;  // the writes it takes where that is the point (0: any number)
};

// The paths name entries of BaseVolume, and each row is run on its own copy of it, so no row
// depends on the one before.
const Move kMoves[] = {
    {"a file in its folder", "/a/file", "/a/renamed", 1},
    {"a change of letter case", "/a/file", "/a/FILE", 1},
    {"a folder in its folder", "/a", "/z", 1},
    {"over a file in the same piece of the folder", "/a/b/one", "/a/b/two", 2},
    {"over a file in another piece of the folder", "/big/f69", "/big/f0", 0},
    {"a file into another folder", "/a/file", "/empty/file", 0},
    {"a file over one in another folder", "/top", "/a/b/one", 0},
    {"a folder into another", "/a/b", "/empty/b", 0},
    {"a folder over an empty one", "/a/b", "/empty", 0},
};

TEST(FatxVolumeRenameTest, MovesEntriesTheirContentsAndAttributes) {
  const std::vector<std::uint8_t> base = BaseVolume();
  const Files before = FilesOn(base);
  for (const Move& move : kMoves) {
    SCOPED_TRACE(move.what);
    MemoryByteMedium medium(base);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    FatxEntry was;
    ASSERT_TRUE(volume.Stat(move.from, was).ok());
    ASSERT_TRUE(volume.Rename(move.from, move.to).ok());
    if (move.writes != 0) {
      // The count covers the medium's whole life, the open included, so a row expecting 1 also
      // requires that opening for change wrote nothing.
      EXPECT_EQ(medium.Writes(), move.writes);
    }
    // This comparison is what proves a change of letter case: the lookup below ignores case, so
    // Stat would find /a/FILE even if the entry still read /a/file.
    EXPECT_EQ(FilesOn(medium.Bytes()), AfterMove(before, move.from, move.to));
    FatxEntry now;
    ASSERT_TRUE(volume.Stat(move.to, now).ok());
    EXPECT_EQ(now.attributes, was.attributes);
    EXPECT_EQ(now.times, was.times);
    // No findings means that the clusters of a replaced file, or of the source of a copy, were not
    // left behind as lost.
    EXPECT_TRUE(CheckBytes(medium.Bytes()).findings.empty());
    FatxVolume fresh;
    ASSERT_TRUE(fresh.Open(medium, FatxVolume::Mode::Read).ok());
    EXPECT_EQ(volume.FreeClusters(), fresh.FreeClusters()) << "the table in memory is the medium's";
  }
}

TEST(FatxVolumeRenameTest, RefusalsNameTheirCauseAndChangeNothing) {
  // Six names of 42 characters, each with its slash, make 258. A name of 42 is allowed and one of
  // 43 is refused in the table below, so the length of the whole path is the cause here, and it is
  // reported ahead of the folders not existing.
  const std::string tooLong = "/" + std::string(42, 'p') + "/" + std::string(42, 'q') + "/" + std::string(42, 'r') +
                              "/" + std::string(42, 's') + "/" + std::string(42, 't') + "/" + std::string(42, 'u');
  // Moving /a to /A/inside is refused like /a/b/inside, since names match whatever their case and
  // a folder cannot go below itself.
  const struct {
    const char* from;
    std::string to;
    Status status;
  } cases[] = {
      {"/missing", "/x", Status::NotFound},
      {"/a/file", "/nowhere/x", Status::NotFound},
      {"/a/file", "/top/x", Status::NotAFolder},
      {"/a", "/a/b/inside", Status::BadName},
      {"/a", "/A/inside", Status::BadName},
      {"/a/file", "/a/b", Status::IsAFolder},
      {"/a/b", "/top", Status::NotAFolder},
      {"/empty", "/a", Status::FolderNotEmpty},
      {"/top", "/a/bad*name", Status::BadName},
      {"/top", "/" + std::string(43, 'n'), Status::BadName},
      {"/top", tooLong, Status::PathTooLong},
      {"/top", "/", Status::AlreadyExists},
      {"/", "/x", Status::BadName},
  };
  const std::vector<std::uint8_t> base = BaseVolume();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    MemoryByteMedium medium(base);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    EXPECT_EQ(volume.Rename(c.from, c.to).status, c.status);
    EXPECT_EQ(medium.Writes(), 0u);
  }
  MemoryByteMedium medium(base);
  FatxVolume reading;
  ASSERT_TRUE(reading.Open(medium, FatxVolume::Mode::Read).ok());
  // The same move would succeed on a volume opened for change, so the mode is the only cause of
  // the refusal.
  EXPECT_EQ(reading.Rename("/top", "/x").status, Status::ReadOnlyVolume);
}

TEST(FatxVolumeRenameTest, AFullVolumeStillRenamesInPlaceButCannotCopy) {
  MemoryByteMedium medium(BaseVolume());
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  // The filler takes all free space but two clusters. Moving /top to another folder needs room for
  // a second copy of its 70000 bytes, while a new name in the same folder needs no cluster.
  ASSERT_TRUE(Put(volume, "/filler", std::vector<std::uint8_t>(static_cast<std::size_t>(volume.FreeBytes() - 2 * 16384), 9)).ok());
  // Taken after the filler is written, so the comparison below covers the refused move alone,
  // including any part of a copy or change to the table.
  const std::vector<std::uint8_t> full = medium.Bytes();
  EXPECT_EQ(volume.Rename("/top", "/empty/top").status, Status::VolumeFull);  // five clusters, two free
  EXPECT_TRUE(medium.Bytes() == full);
  EXPECT_TRUE(volume.Rename("/top", "/top2").ok());
  EXPECT_TRUE(FilesOn(medium.Bytes()).at("/top2") == PatternBytes(70000, 4));
}

TEST(FatxVolumeReadAtTest, ReadsOnlyThePieceAskedFor) {
  MemoryByteMedium medium(BaseVolume());
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  const std::vector<std::uint8_t> top = PatternBytes(70000, 4);  // five clusters, the last partly
  // At 16380 the ten bytes straddle a cluster boundary, four before it and six after. At 60000 the
  // request is cut to the 10000 bytes left. Starting at or past the end is a success that gives 0
  // bytes, not an error.
  const struct {
    std::uint64_t offset;
    std::size_t asked;
    std::uint64_t got;
  } pieces[] = {{0, 100, 100}, {16380, 10, 10}, {16384, 32768, 32768}, {60000, 20000, 10000},
                {69999, 5, 1},  {70000, 5, 0},   {90000, 5, 0},         {1, 0, 0}};
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.offset);
    std::vector<std::uint8_t> into(p.asked, 0xEE);
    // Starts at a value no row expects, so a call that succeeds without setting the count fails
    // the check.
    std::uint64_t got = 99;
    ASSERT_TRUE(volume.ReadFileAt("/TOP", p.offset, into, got).ok());
    // Fatal on a mismatch because the count sets how far the comparison below runs, and too large
    // a one would take it past the buffer.
    ASSERT_EQ(got, p.got);
    EXPECT_TRUE(std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got),
                           top.begin() + static_cast<std::ptrdiff_t>(p.offset)));
  }
  std::vector<std::uint8_t> into(10);
  std::uint64_t got = 0;
  EXPECT_EQ(volume.ReadFileAt("/a", 0, into, got).status, Status::IsAFolder);
  EXPECT_EQ(volume.ReadFileAt("/nothing", 0, into, got).status, Status::NotFound);
}

}  // namespace
}  // namespace kallowen
