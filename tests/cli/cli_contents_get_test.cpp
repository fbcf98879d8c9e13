// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli get writes each file as every output is written: a temporary
// file beside the target, flushed, then renamed over it. A copy that fails
// part of the way leaves the file that was there whole, and leaves nothing
// of its own behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in `folder`, one per line, sorted.
std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

class CliGet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCli({"format", mu, "--size", "32M"}).exitCode, 0);
    WriteText(dir.path() / "big.bin", std::string(200000, 'b'));
    ASSERT_EQ(RunCli({"put", mu, dir.File("big.bin"), "/big.bin"}).exitCode, 0);
    ASSERT_EQ(RunCli({"mkdir", mu, "/folder"}).exitCode, 0);
    ASSERT_EQ(RunCli({"put", mu, dir.File("big.bin"), "/folder/big.bin"}).exitCode, 0);
    fs::create_directories(out);
  }

  TempDir dir;
  const std::string mu = dir.File("mu.img");
  const fs::path out = dir.path() / "out";
};

// Files may grow to 64 KiB here: the C library's write of the rest fails with
// EFBIG (the signal that would end the program is ignored), as on a full disk.
CliRun GetWithFilesUpTo64KiB(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"sh", "-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\"", KALLOWEN_CLI_PATH,
                                "get"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramRun run = RunProgram(argv);
  return CliRun{run.exitCode, run.output, run.output};
}

TEST_F(CliGet, AWriteThatFailsPartwayLeavesTheFileThatWasThereWhole) {
  const struct {
    std::string onVolume;
    fs::path target;  // given as the destination
    fs::path lands;   // the file the copy goes to
  } cases[] = {
      {"/big.bin", out / "big.bin", out / "big.bin"},
      {"/big.bin", out, out / "big.bin"},                       // into a folder
      {"/folder", out, out / "folder" / "big.bin"},              // a folder's file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onVolume + " to " + c.target.string());
    fs::create_directories(c.lands.parent_path());
    WriteText(c.lands, "the file that was there");
    const std::string before = Listing(c.lands.parent_path());
    const CliRun run = GetWithFilesUpTo64KiB({mu, c.onVolume, c.target.string()});
    EXPECT_EQ(run.exitCode, 4) << run.out;
    EXPECT_TRUE(Contains(run.err, "cannot write")) << run.err;
    EXPECT_EQ(ReadText(c.lands), "the file that was there");
    EXPECT_EQ(Listing(c.lands.parent_path()), before) << "no temporary file left behind";
  }
  // Without the limit the same copy replaces the file whole.
  const CliRun run = RunCli({"get", mu, "/big.bin", (out / "big.bin").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadText(out / "big.bin"), std::string(200000, 'b'));
}

TEST_F(CliGet, OutputsThatCannotTakeTheFileFailAsWrites) {
  WriteText(dir.path() / "small", "small");
  ASSERT_EQ(RunCli({"put", mu, dir.File("small"), "/small"}).exitCode, 0);
  const struct {
    std::string target;
    std::string err;
  } cases[] = {
      {"/dev/full", "/dev/full"},                            // a full disk: the flush fails
      {dir.File("no folder") + "/small", dir.File("no folder")},  // nowhere to make the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const CliRun run = RunCli({"get", mu, "/small", c.target});
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir.File("no folder")));
}

// Like cp, get makes no folder on the way to its destination: a missing one
// (or a file in its place) is refused with nothing written.
TEST_F(CliGet, AMissingFolderOnTheWayIsRefusedWithNothingWritten) {
  WriteText(dir.path() / "a file", "a file");
  const struct {
    std::string onVolume;
    fs::path target;
    std::string err;
  } cases[] = {
      {"/big.bin", out / "missing" / "big.bin", "no such folder: " + (out / "missing").string() + "; nothing written"},
      {"/folder", out / "missing" / "deeper" / "folder", "no such folder: " + (out / "missing" / "deeper").string()},
      {"/folder", out / "missing" / "folder" / "", "no such folder: " + (out / "missing").string()},
      {"/big.bin", dir.path() / "a file" / "big.bin", "not a folder: " + (dir.path() / "a file").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onVolume + " to " + c.target.string());
    const CliRun run = RunCli({"get", mu, c.onVolume, c.target.string()});
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(out), "");
  }
  // The folder itself is made when its parent is there, with a slash or without.
  ASSERT_EQ(RunCli({"get", mu, "/folder", (out / "copy").string() + "/"}).exitCode, 0);
  ASSERT_EQ(RunCli({"get", mu, "/folder", (out / "copy2").string()}).exitCode, 0);
  EXPECT_EQ(ReadText(out / "copy" / "big.bin"), std::string(200000, 'b'));
  EXPECT_EQ(ReadText(out / "copy2" / "big.bin"), std::string(200000, 'b'));
}

// Names Windows keeps for devices or changes are files like any other here:
// only a host with Windows' rules refuses them.
TEST_F(CliGet, NamesWindowsRefusesAreCopiedOnThisSystem) {
  const fs::path src = dir.path() / "src";
  fs::create_directories(src);
  const std::vector<std::string> names{"AUX", "CON", "COM1.bin", "dup", "dup.", "nul.txt", "space ", "trail."};
  for (const std::string& name : names) WriteText(src / name, "content of " + name);
  ASSERT_EQ(RunCli({"put", mu, src.string(), "/src"}).exitCode, 0);
  const CliRun run = RunCli({"get", mu, "/src", out.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "got 8 files")) << run.out;
  for (const std::string& name : names) EXPECT_EQ(ReadText(out / "src" / name), "content of " + name) << name;
}

}  // namespace
}  // namespace kallowen::testing
