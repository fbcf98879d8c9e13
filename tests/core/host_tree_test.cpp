// SPDX-License-Identifier: GPL-3.0-or-later
// Host trees copied onto a volume (put, a folder's import): found again
// through the folders the listing held, so a folder swapped for a link or
// another folder, or a file that changes, brings nothing of another tree in;
// an import reads every file whole before its first write. Each change of the
// tree is made at the step before a file is opened (a hook), not by a race.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/fatx/volume.h"
#include "core/host_path.h"
#include "core/interrupt_cleanup.h"
#include "core/saves/copy_plan.h"
#include "core/saves/host_copy.h"
#include "core/saves/host_tree.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/saves/memory_sink.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;
using testing::BytesOf;
using testing::MemoryByteMedium;
using testing::PatternBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::function<void(const HostNode&)> hookAction;
void RunHook(const HostNode& node) {
  if (hookAction) hookAction(node);
}

// The hook for one test: runs `action` before each file is opened.
struct Hooked {
  explicit Hooked(std::function<void(const HostNode&)> action) {
    hookAction = std::move(action);
    SetHostOpenHookForTesting(&RunHook);
  }
  ~Hooked() {
    SetHostOpenHookForTesting(nullptr);
    hookAction = {};
  }
};

struct Unit {
  Unit() : medium(32u << 20) {
    EXPECT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  }
  // Every file on the volume holds none of `decoy`'s bytes.
  void ExpectNothingOf(const std::vector<std::uint8_t>& decoy, const char* what) {
    const Outcome walked = volume.Walk("/", [&](const std::string& path, const FatxEntry& entry) {
      if (entry.IsFolder()) return true;
      MemorySink bytes;
      EXPECT_TRUE(volume.ReadFile(path, bytes).ok()) << path;
      EXPECT_NE(bytes.Bytes(), decoy) << what << ": " << path << " holds the other tree's file";
      return true;
    });
    EXPECT_TRUE(walked.ok()) << what;
  }
  MemoryByteMedium medium;
  FatxVolume volume;
};

// A save folder and, beside it, a decoy folder of the same names and sizes.
struct Trees {
  Trees() {
    fs::create_directories(dir.path() / "top/4d530004/SAVE1");
    fs::create_directories(dir.path() / "decoy/SAVE1");
    WriteFileBytes(dir.File("top/4d530004/TitleMeta.xbx"), BytesOf(MakeMetaFile("TitleName", "Sarnvik")));
    WriteFileBytes(dir.File("top/4d530004/SAVE1/data.bin"), mine);
    WriteFileBytes(dir.File("decoy/SAVE1/data.bin"), decoy);
  }
  std::string Top() const { return dir.File("top"); }
  std::string Save() const { return dir.File("top/4d530004/SAVE1"); }
  // The save folder swapped: moved aside and, in its place, a link to the decoy's or the decoy itself.
  void Swap(bool asLink) const {
    fs::rename(Save(), dir.File("aside"));
    if (asLink) {
      fs::create_directory_symlink(dir.File("decoy/SAVE1"), Save());
    } else {
      fs::rename(dir.File("decoy/SAVE1"), Save());
    }
  }
  TempDir dir;
  std::vector<std::uint8_t> mine = PatternBytes(20000, 1);
  std::vector<std::uint8_t> decoy = PatternBytes(20000, 9);
};

#ifndef _WIN32  // a symbolic link needs a privilege on Windows
TEST(HostTree, AFolderSwappedBeforeAFileIsOpenedBringsNothingOfTheOtherTree) {
  const struct {
    const char* what;
    bool asLink;
    bool import;
    Status status;
  } cases[] = {
      {"put, a link swapped in", true, false, Status::SymbolicLink},
      {"put, another folder moved in", false, false, Status::SourceChanged},
      {"import, a link swapped in", true, true, Status::SymbolicLink},
      {"import, another folder moved in", false, true, Status::SourceChanged},
  };
  for (const auto& c : cases) {
    Trees trees;
    Unit unit;
    const std::vector<std::uint8_t> before = unit.medium.Bytes();
    bool swapped = false;
    Hooked hook([&](const HostNode& node) {
      if (!swapped && node.relative.ends_with("data.bin")) {
        trees.Swap(c.asLink);
        swapped = true;
      }
    });
    Outcome outcome;
    if (c.import) {
      ImportReport report;
      outcome = ImportSaves(unit.volume, trees.Top(), {}, report);
      // Read whole before the first write: nothing of the game is on the unit.
      EXPECT_TRUE(unit.medium.Bytes() == before) << c.what;
    } else {
      std::vector<HostNode> nodes;
      ASSERT_TRUE(ListHostTree(trees.Top(), nodes).ok());
      std::vector<CopyItem> items;
      std::vector<const HostNode*> pointers;
      AddHostTreeItems(nodes, "/top", items, pointers);
      ASSERT_TRUE(PlanCopy(unit.volume, items, false, CopyOrder::ByDepth).ok());
      CopyCounts counts;
      outcome = CopyPlanned(unit.volume, items, HostTreeContent(pointers), {}, counts);
    }
    EXPECT_TRUE(swapped) << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.path;
    EXPECT_EQ(outcome.path, trees.Save()) << c.what;
    unit.ExpectNothingOf(trees.decoy, c.what);
  }
}
#endif

TEST(HostTree, AFileThatChangesIsNamedForWhatHappenedAndAnImportWritesNothing) {
  const struct {
    const char* what;
    const char* file;  // below the top
    std::vector<std::uint8_t> becomes;
    Status status;
  } cases[] = {
      {"cut short after the listing", "4d530004/SAVE1/data.bin", PatternBytes(100, 1), Status::SourceChanged},
      {"grown after the listing", "4d530004/SAVE1/data.bin", PatternBytes(30000, 1), Status::SourceChanged},
      {"emptied after the listing", "4d530004/SAVE1/data.bin", {}, Status::SourceChanged},
      // Written to while it was listed: it said 0 bytes and has some now, which is no /proc file.
      {"filled while listed empty", "4d530004/SAVE1/empty.bin", PatternBytes(10, 2), Status::SourceChanged},
  };
  for (const auto& c : cases) {
    Trees trees;
    WriteFileBytes(trees.dir.File("top/4d530004/SAVE1/empty.bin"), {});
    Unit unit;
    const std::vector<std::uint8_t> before = unit.medium.Bytes();
    bool changed = false;
    Hooked hook([&](const HostNode& node) {
      if (!changed && node.relative == c.file) {
        WriteFileBytes(trees.dir.File("top/" + node.relative), c.becomes);
        changed = true;
      }
    });
    ImportReport report;
    const Outcome outcome = ImportSaves(unit.volume, trees.Top(), {}, report);
    EXPECT_TRUE(changed) << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.path;
    EXPECT_EQ(outcome.path, HostPathBelow(trees.Top(), c.file)) << c.what;
    EXPECT_TRUE(unit.medium.Bytes() == before) << c.what << ": the import wrote before every file was read";
    EXPECT_TRUE(report.written.empty()) << c.what;
  }
}

#ifndef _WIN32
// A first SIGINT while a StopRequests lives is noted, not the end of the
// program; outside one, it ends the program as before (in a child here).
TEST(StopRequestsTest, AFirstInterruptIsNotedForTheChangeToStop) {
  RemoveTemporaryFilesOnInterrupt();
  {
    const StopRequests stops;
    EXPECT_FALSE(StopRequests::Requested());
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(StopRequests::Requested()) << "noted, and the program goes on";
  }
  EXPECT_EXIT(
      {
        RemoveTemporaryFilesOnInterrupt();
        raise(SIGINT);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}
#endif

}  // namespace
}  // namespace kallowen
