// SPDX-License-Identifier: GPL-3.0-or-later
// What goes into and out of a memory unit cannot hurt it: kallowen-cli put,
// import and export given the unit's own image, a drive, FIFOs, symbolic
// links, files that hide their length, trees that cannot all go on, and
// volumes or archives holding names no ZIP or terminal should take as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/fatx/volume.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/loop_device.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

void MakeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path.string(), bytes);
}

void MakeFifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// A ZIP written by python3's zipfile, which stores any names it is given:
// name → content.
void PythonZip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto& [name, content] : entries) script += "z.writestr('" + name + "', '" + content + "')\n";
  script += "z.close()\n";
  ASSERT_EQ(RunProgram({"python3", "-c", script, zip}).exitCode, 0);
}

class CliHostileInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    const CliRun formatted = RunCli({"format", image});  // 8 MiB
    ASSERT_EQ(formatted.exitCode, 0) << formatted.out << formatted.err;
  }

  // Runs a command that must be refused with `code` and `message`, the unit's
  // bytes and everything else as they were.
  void ExpectRefused(const std::vector<std::string>& args, int code, const std::string& message) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const std::vector<std::uint8_t> before = ReadFileBytes(image);
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, code) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, message)) << run.err;
    EXPECT_FALSE(Contains(run.out, "checking the volume")) << "nothing changed, nothing to check";
    EXPECT_TRUE(ReadFileBytes(image) == before) << "the unit was changed";
  }

  std::uint32_t FreeClusters() {
    MemoryByteMedium medium(ReadFileBytes(image));
    FatxVolume volume;
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
    return volume.FreeClusters();
  }

  TempDir dir;
  const std::string image = dir.File("mu.img");
};

TEST_F(CliHostileInputs, ExportRefusesTheUnitItselfAFifoAndALinkToNothingBeforeWriting) {
  ASSERT_EQ(RunCli({"mkdir", image, "/4d530004"}).exitCode, 0);  // a game, so there is something to export
  fs::create_symlink(image, dir.File("to-unit.zip"));
  MakeFifo(dir.path() / "pipe.zip");
  fs::create_symlink(dir.File("nowhere/x.zip"), dir.File("dangling.zip"));
  const struct {
    std::string zip;
    int exitCode;
    std::string message;
  } cases[] = {
      {image, 5, image + ": is the input file itself; nothing written"},
      {dir.File("to-unit.zip"), 5, ": is the input file itself; nothing written"},
      // Writing a FIFO would wait, holding the unit, until someone reads it.
      {dir.File("pipe.zip"), 5, dir.File("pipe.zip") + ": not a regular file or folder"},
      // As convert refuses it: a link to nothing is no place for a file.
      {dir.File("dangling.zip"), 4, "cannot open for writing " + dir.File("dangling.zip") + ": No such file or directory"},
      // A folder that takes no new file is the output's failure, not the unit's.
      {"/proc/saves.zip", 4, "cannot create a file in /proc"},
  };
  for (const auto& c : cases) ExpectRefused({"export", image, c.zip}, c.exitCode, c.message);
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling.zip")));
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
  EXPECT_EQ(fs::status(dir.File("pipe.zip")).type(), fs::file_type::fifo);
}

TEST_F(CliHostileInputs, ExportOntoADriveIsRefused) {
  MakeDeviceFile(dir.File("stick"), 8u << 20, PatternBytes(4096, 3));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  const std::vector<std::uint8_t> stick = ReadFileBytes(dir.File("stick"));
  ExpectRefused({"export", image, loop->path()}, 5, loop->path() + ": is a drive, not an image file; nothing written");
  EXPECT_TRUE(ReadFileBytes(dir.File("stick")) == stick);
}

TEST_F(CliHostileInputs, SourcesThatAreNoFileOrFolderAreRefusedWithoutWaitingOnThem) {
  MakeFifo(dir.path() / "pipe");
  MakeFile(dir.path() / "tree" / "4d530004" / "S1" / "a.bin", {1, 2, 3});
  MakeFifo(dir.path() / "tree" / "4d530004" / "S1" / "b.pipe");
  const std::string inner = dir.File("tree/4d530004/S1/b.pipe");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import", image, dir.File("pipe")}, dir.File("pipe") + ": not a regular file or folder"},
      {{"import", image, dir.File("tree")}, inner + ": not a regular file or folder"},
      {{"put", image, dir.File("pipe"), "/pipe"}, dir.File("pipe") + ": not a regular file or folder"},
      {{"put", image, dir.File("tree/4d530004"), "/"}, inner + ": not a regular file or folder"},
      {{"import", image, "/dev/zero"}, "/dev/zero: not a regular file or folder"},
  };
  for (const auto& c : cases) ExpectRefused(c.args, 5, c.message);
}

TEST_F(CliHostileInputs, LinksInsideASourceAreRefusedAndAGivenLinkIsFollowed) {
  MakeFile(dir.path() / "secret", BytesOf("only root may read this"));
  const fs::path game = dir.path() / "tree" / "UDATA" / "4d530004";
  MakeFile(game / "S1" / "a.bin", {1, 2, 3});
  fs::create_symlink(dir.path() / "secret", game / "S1" / "leak");
  ASSERT_EQ(RunProgram({"zip", "-qry", dir.File("links.zip"), "UDATA"}, dir.File("tree")).exitCode, 0);
  const std::string leak = (game / "S1" / "leak").string();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import", image, dir.File("tree")}, leak + ": a symbolic link, which is not followed; nothing changed"},
      {{"put", image, game.string(), "/"}, leak + ": a symbolic link"},
      // zip -y stores the link as a link; its content is the path it points at.
      {{"import", image, dir.File("links.zip")}, dir.File("links.zip") + ": UDATA/4d530004/S1/leak: a symbolic link"},
  };
  for (const auto& c : cases) ExpectRefused(c.args, 5, c.message);

  // A link the user names is followed, as cp follows one it is given.
  fs::remove(game / "S1" / "leak");
  fs::create_symlink(game, dir.path() / "4d530005");
  const CliRun put = RunCli({"put", image, dir.File("4d530005"), "/"});
  EXPECT_EQ(put.exitCode, 0) << put.err;
  EXPECT_TRUE(Contains(put.out, "put 1 file, 2 folders, 3 bytes onto ")) << put.out;
  EXPECT_EQ(RunCli({"ls", image, "/4d530005/S1"}).out, "a.bin\n");
}

TEST_F(CliHostileInputs, PutRefusesAFileThatHidesItsLength) {
  // /proc's files say they are empty and read as much as they hold.
  ExpectRefused({"put", image, "/proc/self/status", "/status"}, 3,
                "/proc/self/status: reports a length of 0 but has content");
}

TEST_F(CliHostileInputs, ACopyThatCannotAllGoOnIsRefusedBeforeItsFirstWrite) {
  // Each source puts a good file first, then one the unit cannot take.
  PythonZip(dir.File("clash.zip"), {{"UDATA/4d530004/S1/x", "file"}, {"UDATA/4d530004/S1/x/y", "below the file"}});
  MakeFile(dir.path() / "badname" / "a.bin", {1});
  MakeFile(dir.path() / "badname" / "b*c", {2});
  std::string deep = "deep";
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
  MakeFile(dir.path() / "deep" / "a.bin", {1});
  MakeFile(dir.path() / deep / "x", {1});
  MakeFile(dir.path() / "big" / "a.bin", {1});
  MakeFile(dir.path() / "big" / "b.bin", {});
  fs::resize_file(dir.File("big/b.bin"), 16u << 20);  // sparse, twice the unit
  MakeFile(dir.path() / "clash" / "a.bin", {1});
  MakeFile(dir.path() / "clash" / "sub", {2});
  ASSERT_EQ(RunCli({"mkdir", "-p", image, "/clash/sub"}).exitCode, 0);
  MakeFile(dir.path() / "again" / "a.bin", {1});
  MakeFile(dir.path() / "again" / "b.bin", {2});
  ASSERT_EQ(RunCli({"mkdir", image, "/again"}).exitCode, 0);
  ASSERT_EQ(RunCli({"put", image, dir.File("again/b.bin"), "/again/b.bin"}).exitCode, 0);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import", image, dir.File("clash.zip")}, dir.File("clash.zip") + ": UDATA/4d530004/S1/x: not a folder"},
      {{"put", image, dir.File("badname"), "/"}, image + ":/badname/b*c: not a name FATX allows"},
      {{"put", image, dir.File("deep"), "/"}, ": path longer than FATX allows (240 bytes)"},
      {{"put", image, dir.File("big"), "/"}, image + ":/big/b.bin: does not fit: the volume is full"},
      {{"put", image, dir.File("clash"), "/"}, image + ":/clash/sub: is a folder"},
      {{"put", image, dir.File("again"), "/"}, image + ":/again/b.bin: already there"},
  };
  for (const auto& c : cases) ExpectRefused(c.args, 8, c.message);
}

TEST_F(CliHostileInputs, APutCountsTheClusterAFolderGrowsBy) {
  // A folder's cluster holds 256 entries; the 257th makes it grow by one.
  for (int i = 0; i < 257; ++i) MakeFile(dir.path() / "many" / ("f" + std::to_string(i)), {});
  for (int i = 0; i < 256; ++i) MakeFile(dir.path() / "full" / ("f" + std::to_string(i)), {});
  const std::uint32_t free = FreeClusters();
  ASSERT_GT(free, 2u);
  MakeFile(dir.path() / "filler", std::vector<std::uint8_t>((free - 1) * std::size_t{16384}, 0xA5));
  ASSERT_EQ(RunCli({"put", image, dir.File("filler"), "/filler"}).exitCode, 0);
  ASSERT_EQ(FreeClusters(), 1u);

  ExpectRefused({"put", image, dir.File("many"), "/"}, 8, image + ":/many: does not fit: the volume is full");
  const CliRun fits = RunCli({"put", image, dir.File("full"), "/"});
  EXPECT_EQ(fits.exitCode, 0) << fits.out << fits.err;
  EXPECT_TRUE(Contains(fits.out, "put 256 files, 1 folder, 0 bytes")) << fits.out;
}

TEST_F(CliHostileInputs, ExportRefusesAVolumeWithANameNoZipMayCarry) {
  const struct {
    std::string name;  // "" for none: the volume exports
    std::string shown;
  } cases[] = {
      {"", ""},
      {"..", ".."},
      {"a\\..\\..\\EVIL3", "a\\..\\..\\EVIL3"},
      {"C:EVIL", "C:EVIL"},
      {"x/y", "x/y"},
      {"ok\x1b[2J", "ok\\x1b[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    FatxVolumeBuilder volume(4096, FatxConvention::MemoryUnit);
    volume.AddFolder("/4541000d");
    volume.AddFolder("/4541000d/000000000000");
    volume.AddFile("/4541000d/000000000000/fine.bin", 100);
    if (!c.name.empty()) {
      volume.AddRawEntry("/4541000d/000000000000", static_cast<std::uint8_t>(c.name.size()), c.name, kFatxArchive, 0, 0);
    }
    const std::string unit = dir.File("hostile.img");
    WriteMedium(unit, volume.Bytes(), 0, 8u << 20);
    for (const std::string& what : {std::string("4541000d"), std::string("4541000d/000000000000")}) {
      const std::string zip = dir.File("out.zip");
      fs::remove(zip);
      const CliRun run = RunCli({"export", unit, what, zip});
      if (c.name.empty()) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        continue;
      }
      EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
      EXPECT_TRUE(Contains(run.err, unit + ":/4541000d/000000000000/" + c.shown + ": a name FATX does not allow"))
          << run.err;
      EXPECT_TRUE(Contains(run.err, "`kallowen-cli check " + unit + "` names every such entry")) << run.err;
      EXPECT_FALSE(fs::exists(zip));
    }
  }
}

TEST_F(CliHostileInputs, AControlByteInAnEntrysNameIsShownEscaped) {
  const struct {
    char byte;
    std::string shown;
  } cases[] = {{'\0', "\\x00"}, {'\x1b', "\\x1b"}, {'\n', "\\x0a"}};
  for (const auto& c : cases) {
    // zipfile cuts a name at a NUL: the byte goes in afterwards, in both headers.
    PythonZip(dir.File("named.zip"), {{"4d530004/a#b", "x"}});
    std::vector<std::uint8_t> bytes = ReadFileBytes(dir.File("named.zip"));
    int replaced = 0;
    for (std::size_t at = 0; at + 3 <= bytes.size(); ++at) {
      if (bytes[at] == 'a' && bytes[at + 1] == '#' && bytes[at + 2] == 'b') {
        bytes[at + 1] = static_cast<std::uint8_t>(c.byte);
        ++replaced;
      }
    }
    ASSERT_EQ(replaced, 2);
    WriteFileBytes(dir.File("named.zip"), bytes);
    ExpectRefused({"import", image, dir.File("named.zip")}, 8,
                  dir.File("named.zip") + ": 4d530004/a" + c.shown + "b: not a name FATX allows");
  }
}

}  // namespace
}  // namespace kallowen::testing
