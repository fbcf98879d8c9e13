// SPDX-License-Identifier: GPL-3.0-or-later
// What a mounted unit commits, cut short at every write: a file rewritten in
// place (put beside the original and swapped in), small files closed in a
// burst (one batch into their folder), a file replaced by a rename, and the
// folder times set at the batch. A medium that fails its Nth write, and one
// whose persisted bytes stop after it as after a power cut: the check finds
// nothing but clusters no entry reaches, and every file reads as it was or as
// it was meant to be, never a mix.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"
#include "volume/linux/unit_files.h"

namespace kallowen {
namespace {

using testing::FatxFiles;
using testing::FilesOn;
using testing::MemoryByteMedium;
using testing::PatternBytes;

const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));

std::vector<std::uint8_t> BaseVolume() {
  MemoryByteMedium medium(testing::FormattedUnit(8u << 20, 1));
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  EXPECT_TRUE(volume.MakeFolder("/a", kTimes).ok());
  EXPECT_TRUE(testing::PutBytes(volume, "/a/file", PatternBytes(40000, 1), {kFatxArchive, kTimes}).ok());
  EXPECT_TRUE(testing::PutBytes(volume, "/a/old", PatternBytes(3000, 2), {kFatxArchive, kTimes}).ok());
  EXPECT_TRUE(testing::PutBytes(volume, "/top", PatternBytes(2000000, 3), {kFatxArchive, kTimes}).ok());
  return medium.Bytes();
}

// What the mount's kernel would ask for: a rewrite in place, three new files, a large one
// rewritten, a rename over a file, all committed as the mount commits them.
int Session(FatxVolume& volume, const std::string& temp) {
  UnitFiles files(volume, false, temp);
  struct stat st {};
  int failed = 0;
  const auto note = [&](int result) {
    if (result < 0 && failed == 0) failed = result;
  };
  note(files.Lookup(UnitFiles::kRoot, "a", st));
  const UnitFiles::Node a = st.st_ino;
  note(files.Lookup(a, "FILE", st));
  const UnitFiles::Node file = st.st_ino;
  std::uint64_t handle = 0;
  note(files.Open(file, O_WRONLY | O_TRUNC, handle));
  note(files.Write(handle, 0, PatternBytes(20000, 7)));
  note(files.Release(handle));
  for (int i = 0; i < 3; ++i) {
    note(files.Create(a, "new" + std::to_string(i), 0644, O_WRONLY | O_CREAT, st, handle));
    note(files.Write(handle, 0, PatternBytes(100 + 20000 * i, static_cast<std::uint8_t>(10 + i))));
    note(files.Release(handle));
  }
  note(files.Lookup(UnitFiles::kRoot, "top", st));
  note(files.Open(st.st_ino, O_RDWR, handle));
  note(files.Write(handle, 1000000, PatternBytes(50000, 20)));
  note(files.Flush(handle));
  note(files.Release(handle));
  note(files.Rename(a, "new0", a, "old", 0));
  // Large files written front to back go straight into clusters: one whole, one written
  // elsewhere than its end after a while, so its bytes leave the clusters for a temporary file.
  note(files.Create(a, "streamed", 0644, O_WRONLY | O_CREAT, st, handle));
  const std::vector<std::uint8_t> streamed = PatternBytes((1u << 20) + 70000, 30);
  for (std::size_t at = 0; at < streamed.size(); at += 200000) {
    const std::size_t count = std::min<std::size_t>(200000, streamed.size() - at);
    note(files.Write(handle, at, std::span(streamed).subspan(at, count)));
  }
  note(files.Release(handle));
  note(files.Create(UnitFiles::kRoot, "moved", 0644, O_WRONLY | O_CREAT, st, handle));
  note(files.Write(handle, 0, PatternBytes(1100000, 31)));
  note(files.Write(handle, 1100000, PatternBytes(10000, 32)));
  note(files.Write(handle, 10, PatternBytes(10, 33)));
  note(files.Release(handle));
  note(files.CommitAll());
  return failed;
}

// Each file is as it was before or as the session meant it; a new file may be missing.
void ExpectEachFileBeforeOrAfter(const FatxFiles& left, const FatxFiles& before, const FatxFiles& after) {
  std::set<std::string> paths;
  for (const auto& [path, bytes] : before) paths.insert(path);
  for (const auto& [path, bytes] : after) paths.insert(path);
  paths.insert("/a/new0");  // there until the rename moves it over /a/old
  for (const auto& [path, bytes] : left) {
    EXPECT_TRUE(paths.count(path)) << path << " appeared from nowhere";
  }
  for (const std::string& path : paths) {
    const auto was = before.find(path);
    const auto meant = after.find(path);
    const auto is = left.find(path);
    if (is == left.end()) {
      // Gone only where it was new, or where the rename over it took it.
      EXPECT_TRUE(was == before.end() || path == "/a/new0") << path << " lost";
      continue;
    }
    const bool asBefore = was != before.end() && is->second == was->second;
    const bool asAfter = meant != after.end() ? is->second == meant->second : is->second == PatternBytes(100, 10);
    EXPECT_TRUE(asBefore || asAfter) << path << " is neither as it was nor as it was meant to be";
  }
}

TEST(UnitFilesCrashTest, TheMountsCommitsCutAtEveryWriteLeaveEachFileOldOrNew) {
  testing::TempDir temp;
  const std::vector<std::uint8_t> base = BaseVolume();
  const FatxFiles before = FilesOn(base);
  MemoryByteMedium whole(base);
  std::uint64_t writes = 0;
  FatxFiles after;
  {
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(whole, FatxVolume::Mode::Change).ok());
    ASSERT_EQ(Session(volume, temp.path().string()), 0);
    writes = whole.Writes();
    after = FilesOn(whole);
  }
  ASSERT_EQ(after.at("/a/file"), PatternBytes(20000, 7));
  ASSERT_EQ(after.at("/a/old"), PatternBytes(100, 10));
  ASSERT_EQ(after.count("/a/new0"), 0u);
  ASSERT_EQ(after.at("/a/streamed"), PatternBytes((1u << 20) + 70000, 30));
  std::vector<std::uint8_t> moved = PatternBytes(1100000, 31);
  const std::vector<std::uint8_t> more = PatternBytes(10000, 32), middle = PatternBytes(10, 33);
  moved.insert(moved.end(), more.begin(), more.end());
  std::copy(middle.begin(), middle.end(), moved.begin() + 10);
  ASSERT_EQ(after.at("/moved"), moved);
  ASSERT_GE(writes, 5u);

  for (std::uint64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    {
      MemoryByteMedium failing(base);
      FatxVolume volume;
      ASSERT_TRUE(volume.Open(failing, FatxVolume::Mode::Change).ok());
      failing.FailFromWrite(n);
      EXPECT_NE(Session(volume, temp.path().string()), 0) << "a failed write reported as done";
      testing::ExpectOnlyLostClustersThenRepair(failing.Bytes());
      ExpectEachFileBeforeOrAfter(FilesOn(failing.Bytes()), before, after);
    }
    {
      MemoryByteMedium cutOff(base);
      FatxVolume volume;
      ASSERT_TRUE(volume.Open(cutOff, FatxVolume::Mode::Change).ok());
      cutOff.CutAfterWrite(n - 1);
      (void)Session(volume, temp.path().string());
      testing::ExpectOnlyLostClustersThenRepair(cutOff.Persisted());
      ExpectEachFileBeforeOrAfter(FilesOn(cutOff.Persisted()), before, after);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace kallowen
