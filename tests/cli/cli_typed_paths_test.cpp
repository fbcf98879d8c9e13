// SPDX-License-Identifier: GPL-3.0-or-later
// Paths on the unit as a Windows user types them, and the messages that say
// what to do about a folder, a read-only image or a medium without FATX.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/display_width.h"
#include "core/saves/save_meta.h"
#include "tests/cli/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A backslash separates on the unit as a slash does, in every command that
// takes a path there; the same command with slashes is the reference.
TEST(CliTypedPaths, BackslashSeparatesPathsOnTheUnit) {
  TempDir dir;
  const std::string mu = dir.File("mu.img");
  ASSERT_EQ(RunCli({"format", mu}).exitCode, 0);
  WriteText(dir.path() / "data.bin", "save data");

  const struct {
    std::vector<std::string> args;  // after the unit
    const char* out;                // what standard output starts with
  } cases[] = {
      {{"mkdir", "-p", "\\5655000a\\save one"}, "made the folder "},
      {{"put", dir.File("data.bin"), "\\5655000a\\save one\\"}, "put 1 file, "},
      {{"ls", "\\5655000a\\save one"}, "data.bin\n"},
      {{"ls", "5655000a\\save one\\data.bin"}, "data.bin\n"},
      {{"get", "\\5655000a\\save one\\data.bin", dir.File("got.bin")}, "got 1 file, "},
      {{"export", "5655000a\\save one", dir.File("one.zip")}, "exported 1 files"},
      {{"rm", "-r", "\\5655000a\\save one"}, "removed "},
      {{"ls", "\\"}, "5655000a/\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, mu);
    const CliRun run = RunCli(args);
    SCOPED_TRACE(args[0] + " " + args.back());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with(c.out)) << run.out << run.err;
  }
  EXPECT_EQ(ReadFileText(dir.path() / "got.bin"), "save data");
}

// What a user can act on: a folder named as one, a medium without FATX with
// the command that makes one there.
TEST(CliTypedPaths, MessagesSayWhatToDo) {
  TempDir dir;
  const std::string folder = dir.File("saves");
  fs::create_directory(folder);
  const std::string blank = dir.File("blank stick.img");
  std::ofstream(blank, std::ios::binary) << std::string(8 << 20, '\0');
  const std::string noFatx = ": not a FATX volume (no \"FATX\" or no 16 KiB clusters); format it first with "
                             "kallowen-cli format ";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // the one line on standard error
  } cases[] = {
      {{"ls", folder}, 3, folder + ": is a folder, not a file or a drive"},
      {{"format", folder, "--size", "8M"}, 4, folder + ": is a folder, not a file or a drive"},
      {{"format", folder}, 4, folder + ": is a folder, not a file or a drive"},
      {{"ls", blank}, 1, blank + noFatx + "\"" + blank + "\""},
      {{"mkdir", blank, "/a"}, 1, blank + noFatx + "\"" + blank + "\""},
      {{"export", blank, dir.File("out.zip")}, 1, blank + noFatx + "\"" + blank + "\""},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(run.err, "kallowen-cli: " + c.err + "\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The games under ls line up in columns whatever script their names are in:
// a kanji takes two columns, and "™" one column in three bytes.
TEST(CliTypedPaths, GamesAndSavesLineUpWithWideNames) {
  TempDir dir;
  const std::string mu = dir.File("mu.img");
  ASSERT_EQ(RunCli({"format", mu, "--size", "32M"}).exitCode, 0);
  const struct {
    const char* titleId;
    const char* title;
    const char* save;
  } games[] = {{"4d530004", "\xE4\xBF\x9D\xE5\xAD\x98\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",  // 保存テスト
                "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 1"},                                  // セーブ 1
               {"4d530005", "Agent Under Fire \xE2\x84\xA2", "Lap record"}};
  for (const auto& game : games) {
    const fs::path tree = dir.path() / game.titleId;
    WriteText(tree / "TitleMeta.xbx", MakeMetaFile("TitleName", game.title));
    WriteText(tree / "A1B2C3D4E5F6" / "SaveMeta.xbx", MakeMetaFile("Name", game.save));
    ASSERT_EQ(RunCli({"put", mu, tree.string(), "/"}).exitCode, 0);
  }
  const CliRun run = RunCli({"ls", mu});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string listing = run.out.substr(run.out.find("games:\n") + 7);
  listing.resize(listing.find("\n\n") + 1);  // the games, without the free blocks after them
  std::vector<std::size_t> gameWidths;
  std::vector<std::size_t> saveWidths;
  for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = listing.substr(at, end - at);
    (line.starts_with("  ") ? saveWidths : gameWidths).push_back(DisplayWidth(line));
  }
  ASSERT_EQ(gameWidths.size(), 2u) << run.out;
  ASSERT_EQ(saveWidths.size(), 2u) << run.out;
  EXPECT_EQ(gameWidths[0], gameWidths[1]) << run.out;
  EXPECT_EQ(saveWidths[0], saveWidths[1]) << run.out;
  EXPECT_TRUE(Contains(run.out, games[0].title)) << run.out;
}

}  // namespace
}  // namespace kallowen::testing
