// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli on a memory unit kept in a qcow2 image (recognised by its
// contents, whatever its name): the contents' commands work on the guest
// disk, qemu-img finds the image clean afterwards, and an image QEMU has
// open is refused in the cli's words with nothing changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/run_cli.h"
#include "tests/support/qemu_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

bool QemuPresent() { return RunProgram({"qemu-img", "--version"}).exitCode == 0; }

// A 32 MB unit formatted by the program, with one file, converted as the emulator converts its disk.
std::string UnitInQcow2(const TempDir& dir, const std::string& name) {
  const std::string raw = dir.File("unit.raw");
  EXPECT_EQ(RunCli({"format", raw, "--size", "32M"}).exitCode, 0);
  std::ofstream(dir.File("note.txt"), std::ios::binary) << "kept in a qcow2 image\n";
  EXPECT_EQ(RunCli({"put", raw, dir.File("note.txt"), "/"}).exitCode, 0);
  const std::string image = dir.File(name);
  const ProgramRun converted = RunProgram({"qemu-img", "convert", "-f", "raw", "-O", "qcow2", "-c", raw, image});
  EXPECT_EQ(converted.exitCode, 0) << converted.output;
  return image;
}

void ExpectQemuCheckClean(const std::string& image) {
  const ProgramRun check = RunProgram({"qemu-img", "check", image});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(CliQcow2, EveryContentsCommandWorksOnTheGuestDisk) {
  if (!QemuPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  // Named as a raw image would be: the contents decide.
  const std::string image = UnitInQcow2(dir, "unit.img");
  CliRun run = RunCli({"ls", image});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "note.txt\n\n2,045 blocks free (32.0 MiB)\n");
  fs::create_directories(dir.path() / "game");
  std::ofstream(dir.path() / "game" / "save.bin", std::ios::binary) << std::string(200000, 'x');
  run = RunCli({"put", image, dir.File("game"), "/"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("consistent"), std::string::npos) << run.out;
  run = RunCli({"mkdir", image, "/made"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = RunCli({"rm", image, "/note.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectQemuCheckClean(image);
  run = RunCli({"get", image, "/game", dir.File("back")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::ifstream back(dir.File("back/save.bin"), std::ios::binary);
  const bool same = std::string(std::istreambuf_iterator<char>(back), {}) == std::string(200000, 'x');
  EXPECT_TRUE(same);
  run = RunCli({"check", image});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  run = RunCli({"ls", image, "/"});
  EXPECT_EQ(run.out, "game/\nmade/\n\n2,031 blocks free (31.7 MiB)\n");
  // format empties the guest's unit; --size would resize the file, which is QEMU's to do.
  run = RunCli({"format", image, "--size", "64M", "--yes"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  run = RunCli({"format", image, "--yes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(RunCli({"ls", image}).out, "\n2,046 blocks free (32.0 MiB)\n");
  ExpectQemuCheckClean(image);
}

TEST(CliQcow2, RefusalsAreWordedWithWhatToDo) {
  if (!QemuPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  const std::string image = UnitInQcow2(dir, "disk.qcow2");
  {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(79);
    file.put(1);  // the dirty bit
  }
  CliRun run = RunCli({"ls", image});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "kallowen-cli: " + image +
                         ": a qcow2 image left dirty (closed uncleanly); not opened: `qemu-img check -r all IMAGE` "
                         "repairs it\n");
  ASSERT_EQ(RunProgram({"qemu-img", "check", "-r", "all", image}).exitCode, 0);
  EXPECT_EQ(RunCli({"ls", image}).exitCode, 0);
}

TEST(CliQcow2, AnImageTheEmulatorHasOpenIsRefused) {
  if (!QemuPresent() || RunProgram({"qemu-nbd", "--version"}).exitCode != 0) {
    GTEST_SKIP() << "qemu-img or qemu-nbd is not installed (Debian: qemu-utils)";
  }
  TempDir dir;
  const std::string image = UnitInQcow2(dir, "disk.qcow2");
  std::ifstream in(image, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  CliRun ls, put;
  {
    BackgroundProgram server({"qemu-nbd", "--persistent", "-k", dir.File("nbd.sock"), "-f", "qcow2", image});
    ASSERT_TRUE(WaitForQemuLock(image));
    ls = RunCli({"ls", image});
    std::ofstream(dir.File("x"), std::ios::binary) << "x";
    put = RunCli({"put", image, dir.File("x"), "/"});
  }
  for (const CliRun& run : {ls, put}) {
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err, "kallowen-cli: " + image + ": the emulator has this disk open: close it first\n");
  }
  std::ifstream after(image, std::ios::binary);
  const bool kept = std::string(std::istreambuf_iterator<char>(after), {}) == before;
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace kallowen::testing
