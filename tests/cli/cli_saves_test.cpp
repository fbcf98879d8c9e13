// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli import, export and the games under ls, run as a program on an
// image file, with archives made by Debian's zip and read back by unzip.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fatx_volume.h"
#include "core/saves/save_meta.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/byte_medium.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class CliSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    // A blank 32 MB unit in the convention the check reads.
    MemoryByteMedium medium(32u << 20);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    WriteFileBytes(image, medium.Bytes());
    const std::filesystem::path tree = dir.path() / "tree" / "UDATA" / "4d530004";
    std::filesystem::create_directories(tree / "A1B2C3D4E5F6");
    WriteFileBytes((tree / "TitleMeta.xbx").string(), Bytes(MakeMetaFile("TitleName", "Sarnvik Racing")));
    WriteFileBytes((tree / "A1B2C3D4E5F6" / "SaveMeta.xbx").string(), Bytes(MakeMetaFile("Name", "Lap record")));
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
  EXPECT_TRUE(Contains(imported.out, "checking the volume on " + image)) << imported.out;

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
  const struct {
    const char* archive;
    int exitCode;
    std::string message;
  } cases[] = {
      {"evil.zip", 5, ": an absolute path or one with \"..\"; nothing imported"},
      {"saves.zip", 8, image + ":/4d530004/"},
      {"broken.zip", 3, dir.File("broken.zip") + ": not a ZIP archive, or a damaged one"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"import", image, dir.File(c.archive)});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.archive << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    if (c.exitCode == 8) {
      EXPECT_TRUE(Contains(run.err, ": already there (add --replace to replace a file)")) << run.err;
    }
    EXPECT_TRUE(ReadFileBytes(image) == before) << c.archive;
  }
  const CliRun replaced = RunCli({"import", image, dir.File("saves.zip"), "--replace"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_TRUE(Contains(replaced.out, "imported 3 files (3 replaced) and 0 new folders")) << replaced.out;
}

}  // namespace
}  // namespace kallowen::testing
