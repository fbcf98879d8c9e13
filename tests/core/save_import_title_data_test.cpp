// SPDX-License-Identifier: GPL-3.0-or-later
// An import with a place for title data (a console disk's E:, where paths
// start in \UDATA): TDATA/<title id>/… goes into \TDATA in the same change
// as the saves, and everything about both is checked before the first write.
// A small memory-unit volume stands in for E: so that space runs out quickly.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fatx/format.h"
#include "core/fatx/volume.h"
#include "core/saves/memory_sink.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;
using testing::BytesOf;
using testing::CheckBytes;
using testing::MemoryByteMedium;
using testing::PatternBytes;
using testing::TempDir;
using testing::WriteFileBytes;

const TitleDataPlace kPlace{"/UDATA", "/TDATA"};

// An 8 MiB volume with \UDATA, entered as a disk's saves command enters it.
struct Partition {
  Partition() : medium(8u << 20) {
    EXPECT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    EXPECT_TRUE(volume.MakeFolder("/UDATA", {}).ok());
    EXPECT_TRUE(volume.EnterFolder("/UDATA").ok());
  }
  std::vector<std::uint8_t> FileAtRoot(const std::string& path) {
    volume.LeaveFolder();
    MemorySink sink;
    const Outcome read = volume.ReadFile(path, sink);
    EXPECT_TRUE(volume.EnterFolder("/UDATA").ok());
    return read.ok() ? sink.Bytes() : std::vector<std::uint8_t>{};
  }
  MemoryByteMedium medium;
  FatxVolume volume;
};

// A hard-disk backup: one save under UDATA, the game's title data under TDATA.
void WriteBackup(const fs::path& root, std::size_t saveBytes, const std::vector<std::uint8_t>& cache,
                 const std::string& saveId = "A1B2C3D4E5F6") {
  const fs::path game = root / "UDATA" / "4d530004";
  fs::create_directories(game / saveId);
  WriteFileBytes((game / "TitleMeta.xbx").string(), BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing")));
  WriteFileBytes((game / saveId / "SaveMeta.xbx").string(), BytesOf(MakeMetaFile("Name", "Lap record")));
  WriteFileBytes((game / saveId / "save.dat").string(), PatternBytes(saveBytes, 2));
  fs::create_directories(root / "TDATA" / "4d530004" / "dl");
  WriteFileBytes((root / "TDATA" / "4d530004" / "dl" / "cache.bin").string(), cache);
}

TEST(TitleDataImport, GoesIntoTdataMadeForItBesideTheSaves) {
  TempDir dir;
  WriteBackup(dir.path() / "backup", 40000, PatternBytes(5000, 3));
  Partition e;
  ImportOptions options;
  options.titleData = kPlace;
  ImportReport report;
  const Outcome imported = ImportSaves(e.volume, dir.File("backup"), options, report);
  ASSERT_TRUE(imported.ok()) << ::testing::PrintToString(imported);
  EXPECT_EQ(report.files, 3u);
  EXPECT_EQ(report.titleDataFiles, 1u);
  EXPECT_EQ(report.titleDataFolders, 3u) << "TDATA, its game's folder and dl";
  EXPECT_EQ(report.titleData, (std::vector<std::string>{"TDATA/4d530004/"}));
  EXPECT_EQ(e.FileAtRoot("/TDATA/4d530004/dl/cache.bin"), PatternBytes(5000, 3));
  EXPECT_EQ(e.FileAtRoot("/UDATA/4d530004/A1B2C3D4E5F6/save.dat"), PatternBytes(40000, 2));
  FatxEntry entry;
  EXPECT_EQ(e.volume.Stat("/TDATA", entry).status, Status::NotFound) << "paths start in UDATA again";
  EXPECT_TRUE(CheckBytes(e.medium.Bytes()).Consistent());

  // The same again: every file there with the same bytes, nothing written.
  const std::vector<std::uint8_t> after = e.medium.Bytes();
  ASSERT_TRUE(ImportSaves(e.volume, dir.File("backup"), options, report).ok());
  EXPECT_EQ(report.unchanged, 4u);
  EXPECT_EQ(report.titleDataFiles, 0u);
  EXPECT_TRUE(e.medium.Bytes() == after);
}

TEST(TitleDataImport, ARefusalForTitleDataOrForSpaceChangesNothing) {
  struct Case {
    const char* what;
    std::size_t saveBytes;         // of the second import's save, a new one beside the first's
    std::size_t cacheBytes;        // of its title data
    bool replace;
    Status status;
    std::string path;
  };
  const Case cases[] = {
      // A new save with it, so that UDATA would be written before TDATA's clash if it were not checked first.
      {"title data that differs", 50000, 6000, false, Status::AlreadyExists, "/TDATA/4d530004/dl/cache.bin"},
      // Each fits the 8 MiB alone; together they do not.
      {"saves and title data too big together", 4u << 20, 4u << 20, true, Status::VolumeFull, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBackup(dir.path() / "first", 40000, PatternBytes(5000, 3));
    WriteBackup(dir.path() / "second", c.saveBytes, PatternBytes(c.cacheBytes, 4), "B2C3D4E5F6A1");
    Partition e;
    ImportOptions options;
    options.titleData = kPlace;
    ImportReport report;
    ASSERT_TRUE(ImportSaves(e.volume, dir.File("first"), options, report).ok());
    const std::vector<std::uint8_t> before = e.medium.Bytes();
    options.replace = c.replace;
    const Outcome refused = ImportSaves(e.volume, dir.File("second"), options, report);
    EXPECT_EQ(refused.status, c.status) << ::testing::PrintToString(refused);
    if (!c.path.empty()) {
      EXPECT_EQ(refused.path, c.path);
    }
    EXPECT_EQ(report.files + report.titleDataFiles, 0u);
    EXPECT_TRUE(e.medium.Bytes() == before) << "a refused import changed the volume";
    FatxEntry entry;
    EXPECT_TRUE(e.volume.Stat("/4d530004", entry).ok()) << "paths start in UDATA again";
  }
}

TEST(TitleDataImport, ReplaceTakesTheArchivesTitleDataAndNoPlaceLeavesItOut) {
  TempDir dir;
  WriteBackup(dir.path() / "first", 40000, PatternBytes(5000, 3));
  WriteBackup(dir.path() / "second", 40000, PatternBytes(6000, 4));
  Partition e;
  ImportOptions options;
  options.titleData = kPlace;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(e.volume, dir.File("first"), options, report).ok());
  options.replace = true;
  ASSERT_TRUE(ImportSaves(e.volume, dir.File("second"), options, report).ok());
  EXPECT_EQ(report.titleDataFiles, 1u);
  EXPECT_EQ(report.titleDataReplaced, 1u);
  EXPECT_EQ(e.FileAtRoot("/TDATA/4d530004/dl/cache.bin"), PatternBytes(6000, 4));
  EXPECT_TRUE(CheckBytes(e.medium.Bytes()).Consistent());

  // A memory unit has no place for it: left out and named, no TDATA made.
  Partition unit;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("first"), {}, report).ok());
  EXPECT_EQ(report.titleData, (std::vector<std::string>{"TDATA/4d530004/"}));
  EXPECT_EQ(report.titleDataFiles, 0u);
  EXPECT_TRUE(unit.FileAtRoot("/TDATA/4d530004/dl/cache.bin").empty());
}

}  // namespace
}  // namespace kallowen
