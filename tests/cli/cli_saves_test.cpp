// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli import, export and the games under ls, run as a program on an
// image file, with archives made by Debian's zip and read back by unzip.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fatx/volume.h"
#include "core/saves/save_meta.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/byte_medium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::testing {
namespace {

class CliSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    // A blank 32 MB unit in the convention the check reads.
    MemoryByteMedium medium(32u << 20);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    WriteFileBytes(image, medium.Bytes());
    const std::filesystem::path tree = dir.path() / "tree" / "UDATA" / "4d530004";
    std::filesystem::create_directories(tree / "A1B2C3D4E5F6");
    WriteFileBytes((tree / "TitleMeta.xbx").string(), BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing")));
    WriteFileBytes((tree / "A1B2C3D4E5F6" / "SaveMeta.xbx").string(), BytesOf(MakeMetaFile("Name", "Lap record")));
    WriteFileBytes((tree / "A1B2C3D4E5F6" / "save.dat").string(), PatternBytes(40000, 2));
    ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("saves.zip"), "UDATA"}, dir.File("tree")).exitCode, 0);
  }
  TempDir dir;
  const std::string image = dir.File("unit.img");
};

TEST_F(CliSaves, ImportListsByNameAndExportsTheSameFiles) {
  const CliRun imported = RunCli({"import", image, dir.File("saves.zip")});
  EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
  EXPECT_TRUE(Contains(imported.out, "imported 3 files (0 replaced) and 2 new folders for 4d530004")) << imported.out;
  // One line for what was done, one for the check's verdict; -v for its whole report.
  EXPECT_EQ(imported.out, "imported 3 files (0 replaced) and 2 new folders for 4d530004 (Sarnvik Racing)\nchecked " +
                              image + ": consistent, and its layout suits the medium\n");

  const CliRun listed = RunCli({"ls", image});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_TRUE(Contains(listed.out, "4d530004  Sarnvik Racing")) << listed.out;
  EXPECT_TRUE(Contains(listed.out, "  A1B2C3D4E5F6   Lap record")) << listed.out;

  const CliRun exported = RunCli({"export", image, "4d530004", dir.File("out.zip")});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_TRUE(Contains(exported.out, "exported 3 files in 2 folders to " + dir.File("out.zip"))) << exported.out;
  ASSERT_EQ(RunProgram({"unzip", "-q", dir.File("out.zip"), "-d", dir.File("back")}).exitCode, 0);
  for (const char* file : {"UDATA/4d530004/TitleMeta.xbx", "UDATA/4d530004/A1B2C3D4E5F6/SaveMeta.xbx",
                           "UDATA/4d530004/A1B2C3D4E5F6/save.dat"}) {
    EXPECT_EQ(ReadFileBytes(dir.File(std::string("back/") + file)), ReadFileBytes(dir.File(std::string("tree/") + file)))
        << file;
  }
}

TEST_F(CliSaves, RefusedImportsSayWhyAndLeaveTheImageAsItWas) {
  ASSERT_EQ(RunCli({"import", image, dir.File("saves.zip")}).exitCode, 0);
  const std::vector<std::uint8_t> before = ReadFileBytes(image);
  std::filesystem::create_directories(dir.File("evil/UDATA/4d530004"));
  WriteFileBytes(dir.File("evil/x"), {1});
  ASSERT_EQ(RunProgram({"zip", "-q", dir.File("evil.zip"), "UDATA/4d530004/../../x"}, dir.File("evil")).exitCode, 0);
  WriteFileBytes(dir.File("broken.zip"), PatternBytes(3000, 5));
  WriteFileBytes(dir.File("tree/UDATA/4d530004/A1B2C3D4E5F6/save.dat"), PatternBytes(40000, 3));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("changed.zip"), "UDATA"}, dir.File("tree")).exitCode, 0);
  const struct {
    const char* archive;
    int exitCode;
    std::string message;
  } cases[] = {
      {"evil.zip", 5, ": an absolute path or one with \"..\"; nothing imported"},
      {"changed.zip", 8, "Sarnvik Racing / 'Lap record' is on the unit already, with other contents"},
      {"broken.zip", 3, dir.File("broken.zip") + ": not a ZIP archive, or a damaged one"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"import", image, dir.File(c.archive)});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.archive << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    if (c.exitCode == 8) {
      EXPECT_TRUE(Contains(run.err, "(add --replace to replace that save's files)")) << run.err;
    }
    EXPECT_TRUE(ReadFileBytes(image) == before) << c.archive;
  }
  const CliRun replaced = RunCli({"import", image, dir.File("changed.zip"), "--replace"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_TRUE(Contains(replaced.out, "imported 1 file (1 replaced) and 0 new folders")) << replaced.out;
}

// Archives as people share them: the game below wrapping folders, notes and
// a file manager's litter beside it, a game's folder picked itself. Each
// lands as the plain archive does; what is no game's is named once.
TEST_F(CliSaves, ArchivesAsTheyAreSharedImportTheirGames) {
  const std::vector<std::uint8_t> blank = ReadFileBytes(image);
  const struct {
    const char* what;
    std::string udataAt;                  // where the UDATA folder goes, below the archive's root
    std::vector<std::string> beside;      // other files, below the archive's root
    std::string leftOut;                  // the line naming them, "" for none
  } cases[] = {
      {"a wrapping folder above UDATA", "Metal Arms (PAL)/", {}, ""},
      {"several single wrappers", "a/b/c/", {}, ""},
      {"notes beside", "", {"readme.txt"}, "left out 1 file that is no game's: readme.txt"},
      {"notes and litter", "Game/", {"Game/info.nfo", "Game/site.url", "Thumbs.db", "Game/desktop.ini", ".DS_Store",
                                     "__MACOSX/Game/UDATA/4d530004/._TitleMeta.xbx"},
       "left out 6 files that are no game's: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(image, blank);
    const std::filesystem::path root = dir.path() / "shape";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / c.udataAt);
    std::filesystem::copy(dir.path() / "tree" / "UDATA", root / c.udataAt / "UDATA",
                          std::filesystem::copy_options::recursive);
    for (const std::string& note : c.beside) {
      std::filesystem::create_directories((root / note).parent_path());
      WriteFileBytes((root / note).string(), BytesOf("see the site"));
    }
    std::filesystem::remove(dir.File("shape.zip"));
    ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("shape.zip"), "."}, root.string()).exitCode, 0);
    const CliRun imported = RunCli({"import", image, dir.File("shape.zip")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_TRUE(Contains(imported.out, "imported 3 files (0 replaced) and 2 new folders for 4d530004")) << imported.out;
    if (c.leftOut.empty()) {
      EXPECT_FALSE(Contains(imported.out, "left out")) << imported.out;
    } else {
      EXPECT_TRUE(Contains(imported.out, c.leftOut)) << imported.out;
    }
    const CliRun listed = RunCli({"ls", image});
    EXPECT_TRUE(Contains(listed.out, "  A1B2C3D4E5F6   Lap record")) << listed.out;
  }

  // The game's own folder given to a folder import.
  WriteFileBytes(image, blank);
  const CliRun picked = RunCli({"import", image, dir.File("tree/UDATA/4d530004/")});
  EXPECT_EQ(picked.exitCode, 0) << picked.err;
  EXPECT_TRUE(Contains(RunCli({"ls", image}).out, "4d530004  Sarnvik Racing"));

  // Nothing of a game: refused, naming what the archive holds.
  std::filesystem::create_directories(dir.path() / "notes" / "UDATA");
  WriteFileBytes(dir.File("notes/readme.txt"), BytesOf("x"));
  WriteFileBytes(dir.File("notes/UDATA/list.nfo"), BytesOf("x"));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("notes.zip"), "."}, dir.File("notes")).exitCode, 0);
  const CliRun none = RunCli({"import", image, dir.File("notes.zip")});
  EXPECT_EQ(none.exitCode, 5) << none.err;
  EXPECT_TRUE(Contains(none.err, "no game folder in " + dir.File("notes.zip") + " (it holds: ")) << none.err;
  EXPECT_TRUE(Contains(none.err, "readme.txt")) << none.err;
  EXPECT_TRUE(Contains(none.err, "UDATA/list.nfo")) << none.err;
}

// A game's second save: the game's own files, the same or not, are no clash;
// a save's file that differs is, named as the dashboard names the save.
TEST_F(CliSaves, ASecondSaveOfAGameGoesBesideTheFirst) {
  ASSERT_EQ(RunCli({"import", image, dir.File("saves.zip")}).exitCode, 0);
  const std::filesystem::path tree = dir.path() / "second" / "UDATA" / "4d530004";
  std::filesystem::create_directories(tree / "B0B0B0B0B0B0");
  std::filesystem::copy_file(dir.path() / "tree/UDATA/4d530004/TitleMeta.xbx", tree / "TitleMeta.xbx");
  WriteFileBytes((tree / "TitleImage.xbx").string(), PatternBytes(500, 4));  // the first archive had none
  WriteFileBytes((tree / "B0B0B0B0B0B0" / "SaveMeta.xbx").string(), BytesOf(MakeMetaFile("Name", "Hack")));
  WriteFileBytes((tree / "B0B0B0B0B0B0" / "save.dat").string(), PatternBytes(900, 5));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("second.zip"), "UDATA"}, dir.File("second")).exitCode, 0);

  const CliRun second = RunCli({"import", image, dir.File("second.zip")});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(Contains(second.out, "imported 3 files (0 replaced) and 1 new folder for 4d530004 (Sarnvik Racing)")) << second.out;
  EXPECT_TRUE(Contains(second.out, "1 file was on the unit already, the same byte for byte")) << second.out;

  // The game's title image differs now: the unit's stays.
  WriteFileBytes((tree / "TitleImage.xbx").string(), PatternBytes(500, 6));
  std::filesystem::remove(dir.File("second.zip"));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("second.zip"), "UDATA"}, dir.File("second")).exitCode, 0);
  const CliRun again = RunCli({"import", image, dir.File("second.zip")});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(Contains(again.out, "kept the unit's /4d530004/TitleImage.xbx")) << again.out;

  // A save's file that differs: refused, by name, unless --replace.
  WriteFileBytes((tree / "B0B0B0B0B0B0" / "save.dat").string(), PatternBytes(900, 7));
  std::filesystem::remove(dir.File("second.zip"));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("second.zip"), "UDATA"}, dir.File("second")).exitCode, 0);
  const std::vector<std::uint8_t> before = ReadFileBytes(image);
  const CliRun clash = RunCli({"import", image, dir.File("second.zip")});
  EXPECT_EQ(clash.exitCode, 8) << clash.err;
  EXPECT_TRUE(Contains(clash.err, "Sarnvik Racing / 'Hack' is on the unit already, with other contents")) << clash.err;
  // Both copies' dates and sizes (the save's files together: 900 + 24 bytes each).
  EXPECT_TRUE(Contains(clash.err, ", 924 B, the archive's from ") && Contains(clash.err, ", 924 B)")) << clash.err;
  EXPECT_TRUE(ReadFileBytes(image) == before);
  const CliRun replaced = RunCli({"import", image, dir.File("second.zip"), "--replace"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_TRUE(Contains(replaced.out, "imported 1 file (1 replaced)")) << replaced.out;
  EXPECT_TRUE(Contains(replaced.out, "kept the unit's /4d530004/TitleImage.xbx")) << replaced.out;
  const CliRun exported = RunCli({"export", image, "4d530004/B0B0B0B0B0B0", dir.File("hack.zip")});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  ASSERT_EQ(RunProgram({"unzip", "-q", dir.File("hack.zip"), "-d", dir.File("hack")}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("hack/UDATA/4d530004/B0B0B0B0B0B0/save.dat")), PatternBytes(900, 7));
}

// Nothing lost unasked: formatting an image with a unit's contents, and an
// export over a file there, ask on a terminal and refuse without one.
TEST_F(CliSaves, FormatAndExportAskBeforeLosingAnything) {
  ASSERT_EQ(RunCli({"import", image, dir.File("saves.zip")}).exitCode, 0);
  const std::vector<std::uint8_t> full = ReadFileBytes(image);
  const CliRun piped = RunCli({"format", image});
  EXPECT_EQ(piped.exitCode, 5) << piped.err;
  EXPECT_TRUE(Contains(piped.err, "holds a memory unit with 1 game and 1 save")) << piped.err;
  EXPECT_TRUE(Contains(piped.err, "add --yes")) << piped.err;
  const CliRun sized = RunCli({"format", image, "--size", "8M"});
  EXPECT_EQ(sized.exitCode, 5) << sized.err;
  const CliRun declined = RunCliInTerminal({"format", image}, "no\n");
  EXPECT_EQ(declined.exitCode, 5) << declined.out;
  EXPECT_TRUE(Contains(declined.out, "Format it? Everything on it is lost.")) << declined.out;
  EXPECT_TRUE(ReadFileBytes(image) == full) << "refused and declined formats change nothing";

  // Exporting over a file: the same.
  WriteFileBytes(dir.File("kept.zip"), BytesOf("mine"));
  const CliRun over = RunCli({"export", image, dir.File("kept.zip")});
  EXPECT_EQ(over.exitCode, 5) << over.err;
  EXPECT_TRUE(Contains(over.err, "add --replace")) << over.err;
  EXPECT_EQ(ReadFileBytes(dir.File("kept.zip")), BytesOf("mine"));
  const CliRun answered = RunCliInTerminal({"export", image, dir.File("kept.zip")}, "yes\n");
  EXPECT_EQ(answered.exitCode, 0) << answered.out;
  EXPECT_TRUE(Contains(answered.out, "is there already: replace it?")) << answered.out;
  for (const char* flag : {"--replace", "--yes"}) {
    WriteFileBytes(dir.File("kept.zip"), BytesOf("mine"));
    const CliRun run = RunCli({"export", image, dir.File("kept.zip"), flag});
    EXPECT_EQ(run.exitCode, 0) << flag << ": " << run.err;
    EXPECT_NE(ReadFileBytes(dir.File("kept.zip")), BytesOf("mine")) << flag;
  }

  // Answered yes, the format goes on; a unit with nothing on it, and a file
  // with no unit, format without a question.
  const CliRun confirmed = RunCliInTerminal({"format", image}, "yes\n");
  EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
  EXPECT_EQ(RunCli({"format", image}).exitCode, 0);
  WriteFileBytes(dir.File("zeros.img"), std::vector<std::uint8_t>(8u << 20, 0));
  EXPECT_EQ(RunCli({"format", dir.File("zeros.img")}).exitCode, 0);

  // A unit with no game has nothing to export: no empty archive is written,
  // over a file or in its place.
  WriteFileBytes(dir.File("kept.zip"), BytesOf("mine"));
  for (const char* flag : {"--replace", "--yes"}) {
    const CliRun empty = RunCli({"export", image, dir.File("kept.zip"), flag});
    EXPECT_EQ(empty.exitCode, 8) << flag << ": " << empty.err;
    EXPECT_TRUE(Contains(empty.err, "nothing to export")) << empty.err;
    EXPECT_EQ(ReadFileBytes(dir.File("kept.zip")), BytesOf("mine")) << flag;
  }
  EXPECT_EQ(RunCli({"export", image, dir.File("new.zip")}).exitCode, 8);
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.zip")));
}

// A game and a save by the names the dashboard shows, in any letter case;
// a name two games share is refused with both listed.
TEST_F(CliSaves, ExportTakesGamesAndSavesByName) {
  ASSERT_EQ(RunCli({"import", image, dir.File("saves.zip")}).exitCode, 0);
  const struct {
    const char* what;
    int exitCode;
    std::string said;  // on standard error, or the file the archive must hold
  } cases[] = {
      {"Sarnvik Racing", 0, "UDATA/4d530004/TitleMeta.xbx"},
      {"sarnvik racing/LAP RECORD", 0, "UDATA/4d530004/A1B2C3D4E5F6/save.dat"},
      {"4D530004/a1b2c3d4e5f6", 0, "UDATA/4d530004/A1B2C3D4E5F6/save.dat"},
      {"Nowhere", 8, "nothing to export: no game 'Nowhere' on " + image},
      {"4d530099", 8, "nothing to export: no game '4d530099'"},
      {"Sarnvik Racing/Best lap", 8, "nothing to export: no save 'Sarnvik Racing/Best lap'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.File("named"));
    std::filesystem::remove(dir.File("named.zip"));
    const CliRun run = RunCli({"export", image, c.what, dir.File("named.zip")});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode != 0) {
      EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.File("named.zip")));
      continue;
    }
    ASSERT_EQ(RunProgram({"unzip", "-q", dir.File("named.zip"), "-d", dir.File("named")}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("named/" + c.said)));
  }

  const std::filesystem::path other = dir.path() / "other" / "UDATA" / "4d530005";
  std::filesystem::create_directories(other);
  WriteFileBytes((other / "TitleMeta.xbx").string(), BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing")));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("other.zip"), "UDATA"}, dir.File("other")).exitCode, 0);
  ASSERT_EQ(RunCli({"import", image, dir.File("other.zip")}).exitCode, 0);
  const CliRun ambiguous = RunCli({"export", image, "Sarnvik Racing", dir.File("both.zip")});
  EXPECT_EQ(ambiguous.exitCode, 8) << ambiguous.err;
  EXPECT_TRUE(Contains(ambiguous.err, "'Sarnvik Racing' names 2 on " + image)) << ambiguous.err;
  EXPECT_TRUE(Contains(ambiguous.err, "4d530004 Sarnvik Racing; 4d530005 Sarnvik Racing")) << ambiguous.err;
}

// Space in the dashboard's blocks of 16 KiB: free ones under ls -l, and an
// import too large says what it needs and what is free.
TEST_F(CliSaves, SpaceIsCountedInBlocks) {
  const CliRun listed = RunCli({"ls", "-l", image});
  EXPECT_TRUE(Contains(listed.out, "0 entries; 2046 blocks free (32.0 MiB)")) << listed.out;
  const std::filesystem::path big = dir.path() / "big" / "UDATA" / "4d530007" / "B16B16B16B16";
  std::filesystem::create_directories(big);
  for (int i = 0; i < 3; ++i) {
    WriteFileBytes((big / ("part" + std::to_string(i))).string(), std::vector<std::uint8_t>(12u << 20, 1));
  }
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("big.zip"), "UDATA"}, dir.File("big")).exitCode, 0);
  const CliRun refused = RunCli({"import", image, dir.File("big.zip")});
  EXPECT_EQ(refused.exitCode, 8) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "does not fit: the volume is full: needs 2306 blocks (36.0 MiB), 2046 free; "
                                    "nothing changed"))
      << refused.err;
}

// Messages that say what to do next.
TEST_F(CliSaves, MistakesAreToldHowToPutThemRight) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
  } cases[] = {
      {{"import", dir.File("saves.zip"), image}, 2,
       dir.File("saves.zip") + " is a ZIP archive, not a memory unit: the unit comes first (kallowen-cli import UNIT "
                               "ARCHIVE)"},
      {{}, 2, "kallowen-cli: no command given"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
  }
  EXPECT_TRUE(Contains(RunCli({"export", "--help"}).out, "UNIT [GAME[/SAVE]] ZIP")) << RunCli({"export", "--help"}).out;
}

}  // namespace
}  // namespace kallowen::testing
