// SPDX-License-Identifier: GPL-3.0-or-later
// Save archives in the shapes people share them, built here from small files:
// one row per shape, its exit code and the exact line a user reads, and what
// the unit holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/fatx/volume.h"
#include "core/saves/save_meta.h"
#include "tests/cli/run_cli.h"
#include "tests/support/byte_medium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;  // in the archive's order

// The names set here come back in the tests: the title name in brackets after the id in import's
// line, and both names as path parts for get and rm.
const std::vector<std::uint8_t> kTitleMeta = BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing"));
const std::vector<std::uint8_t> kSaveMeta = BytesOf(MakeMetaFile("Name", "Lap record"));

// A game with one save below `root` ("" for none).
Files Game(const std::string& root, std::uint8_t seed = 1, const std::string& title = "4d530004") {
  // `root` is joined on as it stands, so it has to end in a slash. `seed` changes d.bin alone: two
  // games with different seeds agree in both meta files and clash in that one file.
  return {{root + title + "/TitleMeta.xbx", kTitleMeta},
          {root + title + "/S1/SaveMeta.xbx", kSaveMeta},
          {root + title + "/S1/d.bin", PatternBytes(3000, seed)}};
}

// `a` is a copy, so the caller's list stays as it was. Entries are appended without merging, which
// lets one list hold the same save under two roots.
Files Plus(Files a, const Files& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Shape {
  const char* what;
  Files files;
  bool asZip;                      // else the folder itself is imported
  std::vector<std::string> extra;  // options after the archive
  // Anything but 0 also makes the test demand that the unit's image is unchanged.
  int exitCode;
  std::string line;                // the exact line, in the output or the errors
  // The content {0xEE} stands for a file that must not be there, as FileOnUnit answers for one it
  // cannot read.
  std::map<std::string, std::vector<std::uint8_t>> onUnit;  // files read back afterwards
};

class CliSaveShapes : public ::testing::Test {
 protected:
  // Formats 32 MiB in memory and keeps the bytes, so a test gets a fresh unit by writing `blank`
  // to a file. A failed assertion here keeps the test's body from running.
  void SetUp() override {
    MemoryByteMedium medium(32u << 20);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    blank = medium.Bytes();
  }
  // The archive of `files`: a folder, or a ZIP of its entries in the order given.
  std::string Make(const Shape& shape) {
    // The folder is written for a ZIP too, since zip packs from it. Its name matters: a save's
    // folder imported with --game lands under it, as /4d530004/shape/d.bin.
    const fs::path root = dir.path() / "shape";
    // Files of the shape before would otherwise be imported along with this one when the folder
    // itself is the archive.
    fs::remove_all(root);
    fs::create_directories(root);
    std::vector<std::string> zip{"zip", "-q", dir.File("shape.zip")};
    for (const auto& [name, content] : shape.files) {
      fs::create_directories((root / name).parent_path());
      // The shape with a.bin and A.BIN needs a host file system that tells case apart; elsewhere
      // the second would overwrite the first.
      WriteFileBytes((root / name).string(), content);
      zip.push_back(name);
    }
    if (!shape.asZip) return root.string();
    // zip adds to an archive that already exists, so entries of an earlier shape would stay in it.
    // Removing a file that is not there is no error.
    fs::remove(dir.File("shape.zip"));
    EXPECT_EQ(RunProgram(zip, root.string()).exitCode, 0);
    return dir.File("shape.zip");
  }
  TempDir dir;
  std::vector<std::uint8_t> blank;
};

std::vector<std::uint8_t> FileOnUnit(const std::vector<std::uint8_t>& image, const std::string& path) {
  MemoryByteMedium medium(image);
  FatxVolume volume;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  MemorySink sink;
  // Whatever makes ReadFile fail gives this one byte, so no test file may have exactly this
  // content.
  if (!volume.ReadFile(path, sink).ok()) return {0xEE};  // not there
  return sink.bytes;
}

TEST_F(CliSaveShapes, EachShapeImportsOrIsRefusedWithItsLine) {
  // These two paths have to match what Make returns, because the refusals quote the archive's
  // path.
  const std::string zip = dir.File("shape.zip");
  const std::string folder = dir.File("shape");
  // 50 characters, all of them allowed in a FATX name: the length alone, over the limit of 42,
  // rules it out.
  const std::string longNote = "READ ME - how to install the exploit (English).txt";
  // The counts follow from Game: its three files are the two meta files and d.bin, and the two new
  // folders are 4d530004 and S1, so folders above the game, such as NTSC/UDATA, are not made on
  // the unit. Where one copy is picked, the seed tells which arrived: --from PAL must leave the
  // bytes of seed 2.
  const Shape shapes[] = {
      {"one file", {{"4d530004/S1/d.bin", PatternBytes(10, 1)}}, true, {}, 0,
       "imported 1 file (0 replaced) and 2 new folders for 4d530004", {{"/4d530004/S1/d.bin", PatternBytes(10, 1)}}},
      {"the same game twice, the same bytes", Plus(Game("NTSC/UDATA/"), Game("PAL/UDATA/")), true, {}, 0,
       "3 files were twice in the archive, the same byte for byte: taken once",
       {{"/4d530004/S1/d.bin", PatternBytes(3000, 1)}}},
      {"one save twice, other bytes", Plus(Game("NTSC/UDATA/"), Game("PAL/UDATA/", 2)), true, {}, 8,
       "kallowen-cli: " + zip + " holds the save 4d530004/S1 twice, with different contents: "
       "NTSC/UDATA/4d530004/S1/d.bin and PAL/UDATA/4d530004/S1/d.bin; nothing imported (add --from NTSC/UDATA or "
       "--from PAL/UDATA to take one)", {}},
      {"one save twice, one picked", Plus(Game("NTSC/UDATA/"), Game("PAL/UDATA/", 2)), true, {"--from", "PAL"}, 0,
       "imported 3 files (0 replaced) and 2 new folders for 4d530004 (Sarnvik Racing)",
       {{"/4d530004/S1/d.bin", PatternBytes(3000, 2)}}},
      {"a folder of two downloads", Plus(Game("one/"), Game("two/", 2)), false, {}, 8,
       "kallowen-cli: " + folder + " holds the save 4d530004/S1 twice, with different contents: "
       "one/4d530004/S1/d.bin and two/4d530004/S1/d.bin; nothing imported (add --from one or --from two to take one)",
       {}},
      {"one name twice in one copy", {{"4d530004/S1/a.bin", {1}}, {"4d530004/S1/A.BIN", {2}}}, true, {"--replace"}, 8,
       "kallowen-cli: " + zip + " holds 4d530004/S1/a.bin and 4d530004/S1/A.BIN, one name on a memory unit, with "
       "different contents; nothing imported", {}},
      {"a backup with title data", Plus(Game("UDATA/"), {{"TDATA/4d530004/x.bin", {1}}, {"TDATA/4d530017/y.bin", {2}}}),
       true, {}, 0, "left out title data, which a memory unit does not hold: TDATA/4d530004/, TDATA/4d530017/",
       {{"/4d530017/y.bin", {0xEE}}, {"/4d530004/x.bin", {0xEE}}}},
      {"a dated backup folder", Game("20240105/"), true, {}, 0,
       "imported 3 files (0 replaced) and 2 new folders for 4d530004 (Sarnvik Racing)",
       {{"/4d530004/S1/d.bin", PatternBytes(3000, 1)}}},
      {"a note FATX cannot name, in a save", Plus(Game("UDATA/"), {{"UDATA/4d530004/S1/" + longNote, {1}}}), true, {}, 0,
       "left out 1 file that is no game's: UDATA/4d530004/S1/" + longNote, {}},
      {"a save's own file FATX cannot name", Plus(Game(""), {{"4d530004/S1/a*b.dat", {1}}}), true, {}, 8,
       "kallowen-cli: " + zip + ": 4d530004/S1/a*b.dat: not a name FATX allows (1 to 42 letters, digits, spaces and "
       "! # $ % & ' ( ) - . @ [ ] ^ _ ` { } ~)", {}},
      {"a save's folder alone", {{"S1/SaveMeta.xbx", kSaveMeta}, {"S1/d.bin", {3}}}, false, {}, 5,
       "kallowen-cli: no game folder in " + folder + " (it holds: S1/SaveMeta.xbx, S1/d.bin); nothing imported", {}},
      {"a save's folder given alone", {{"SaveMeta.xbx", kSaveMeta}, {"d.bin", {3}}}, false, {}, 5,
       "kallowen-cli: no game folder in " + folder + " (it holds: SaveMeta.xbx, d.bin); nothing imported (it is a "
       "save's folder without its game's: add --game TITLEID to put it into that game)", {}},
      {"a save's folder alone, its game given", {{"SaveMeta.xbx", kSaveMeta}, {"d.bin", {3}}}, false,
       {"--game", "4d530004"}, 0, "imported 2 files (0 replaced) and 2 new folders for 4d530004",
       {{"/4d530004/shape/d.bin", {3}}}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    const std::string image = dir.File("unit.img");
    // A fresh unit for this shape: files left from the one before would upset "0 replaced" and "2
    // new folders".
    WriteFileBytes(image, blank);
    std::vector<std::string> args{"import", image, Make(shape)};
    args.insert(args.end(), shape.extra.begin(), shape.extra.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, shape.exitCode) << run.out << run.err;
    // Joining both streams lets one check serve successes and refusals. The added newline pins the
    // end of the line, not its start.
    EXPECT_TRUE(Contains(run.out + run.err, shape.line + "\n")) << run.out << run.err;
    const std::vector<std::uint8_t> after = ReadFileBytes(image);
    if (shape.exitCode != 0) {
      EXPECT_TRUE(after == blank) << "a refusal writes nothing";
    }
    // The refused shapes list no files, so this loop does nothing for them.
    for (const auto& [path, content] : shape.onUnit) EXPECT_EQ(FileOnUnit(after, path), content) << path;
  }
}

// Files that are no ZIP, named for what they are.
// get and rm take the names ls shows for a game and its save, as export does.
TEST_F(CliSaveShapes, GetAndRmTakeTheNamesLsShows) {
  const std::string image = dir.File("unit.img");
  WriteFileBytes(image, blank);
  // Make reads just the files and asZip; the other fields are fillers.
  const Shape shape{"one game", Game("UDATA/"), true, {}, 0, "", {}};
  ASSERT_EQ(RunCli({"import", image, Make(shape)}).exitCode, 0);
  // The case differs from the names in the meta files, "Sarnvik Racing" and "Lap record", so this
  // also shows that case does not matter.
  const CliRun got = RunCli({"get", image, "sarnvik racing/Lap Record/d.bin", dir.File("d.bin")});
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(ReadFileBytes(dir.File("d.bin")), PatternBytes(3000, 1));
  const CliRun removed = RunCli({"rm", image, "Sarnvik Racing/Lap record", "-r"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  // The output gives the path on the unit, not the names that were typed.
  EXPECT_TRUE(Contains(removed.out, "removed " + image + ":/4d530004/S1\n")) << removed.out;
  EXPECT_EQ(FileOnUnit(ReadFileBytes(image), "/4d530004/S1/d.bin"), std::vector<std::uint8_t>{0xEE});
  const CliRun none = RunCli({"rm", image, "No Such Game/x"});
  EXPECT_EQ(none.exitCode, 8) << none.err;
}

std::vector<std::uint8_t> Plus7z() {
  std::vector<std::uint8_t> bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  // Keeps the eight bytes above and adds 192 of filler: there is no archive behind them, so the
  // answer has to come from the start of the file.
  bytes.resize(200, 0x11);
  return bytes;
}

TEST_F(CliSaveShapes, OtherKindsOfFilesAreNamed) {
  const std::string image = dir.File("unit.img");
  WriteFileBytes(image, blank);
  fs::create_directories(dir.path() / "tree/4d530004");
  WriteFileBytes(dir.File("tree/4d530004/d.bin"), PatternBytes(50000, 4));
  // Stored without compression (-0), the archive is sure to be longer than the 50,000 bytes of its
  // one file, so the cut below always takes its end away.
  ASSERT_EQ(RunProgram({"zip", "-q0", dir.File("good.zip"), "4d530004/d.bin"}, dir.File("tree")).exitCode, 0);
  std::vector<std::uint8_t> cut = ReadFileBytes(dir.File("good.zip"));
  // A ZIP keeps its directory at the end, which is lost here. 30,000 / 1024 = 29.3, the size in
  // the expected line.
  cut.resize(30000);
  // The RAR row gives its length, 8, because the last of those bytes is zero and a plain C string
  // would end before it.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string says;
  } cases[] = {
      {"7z renamed", Plus7z(), "a 7z archive, not a ZIP: unpack it and import the folder"},
      {"RAR", BytesOf(std::string("Rar!\x1A\x07\x01\x00", 8) + "rest"), "a RAR archive, not a ZIP: unpack it and import the folder"},
      {"a web page", BytesOf("\xEF\xBB\xBF\n<!DOCTYPE html><html><body>Not found</body></html>"),
       "a web page, not an archive: the download failed"},
      {"cut short", cut, "a ZIP cut short after 29.3 KiB (its end is missing): download it again"},
      {"empty", {}, "an empty file, not an archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name ends in .zip whatever the bytes are, so the verdict cannot come from the name.
    WriteFileBytes(dir.File("odd.zip"), c.bytes);
    const CliRun run = RunCli({"import", image, dir.File("odd.zip")});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "kallowen-cli: " + dir.File("odd.zip") + ": " + c.says + "; nothing imported\n");
    // The image is written once, before the loop, so this also covers the rows before.
    EXPECT_TRUE(ReadFileBytes(image) == blank);
  }
}

}  // namespace
}  // namespace kallowen::testing
