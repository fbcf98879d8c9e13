// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli format, ls, get, put, mkdir and rm, run as a program on image
// files and on a loop device: what each prints, its exit code, and that every
// change ends with the volume check.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/fatx/format.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/byte_medium.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;
// Each test makes a temporary folder, formats a volume in it with the program itself and then
// drives it through a series of commands. Every command is a process of its own, so the only state
// passed from one to the next is the image on disk, and the order of the calls matters.
// Expectations cover the printed text and exit codes; where a command must change nothing, or only
// certain table entries, the raw bytes are compared with a copy taken before. The last test
// repeats the main steps on a block device, where changes need a confirmation that image files
// mostly do not.
constexpr std::uint64_t kMiB = 1 << 20;

// A blank memory unit, formatted by the program.
void FormatForCheck(const std::string& path, const std::string& size = "32M") {
  const CliRun run = RunCli({"format", path, "--size", size});
  // An ASSERT needs a function that returns void, and when it fails it leaves only this helper,
  // not the test that called it.
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

// Makes the folders on the way, replaces an existing file and writes the bytes unchanged. The
// stream is a temporary that closes at the end of the statement, so the content is on file before
// the next command runs.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The wording matches only a verdict without remarks, as a remark is put between \"consistent\"
// and the layout. The newline pins the end of the line.
const char* const kConsistent = "consistent, and its layout suits the medium\n";

TEST(CliContents, FormatMakesAMemoryUnitOfTheSizeAsked) {
  TempDir dir;
  // A null size leaves the option out and expects the default of 8 MiB. M, MiB and G count in
  // powers of two, MB in powers of ten: 32MiB is 33554432 bytes, 64MB is 64000000.
  const struct {
    const char* size;
    std::uint64_t bytes;
  } cases[] = {{nullptr, 8 * kMiB}, {"8M", 8 * kMiB}, {"32MiB", 32 * kMiB}, {"64000000", 64000000},
               {"64MB", 64000000}, {"1G", 1024 * kMiB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size ? c.size : "no size");
    // The size is part of the name, so each case formats a file that does not exist yet and needs
    // no --yes.
    const std::string file = dir.File(std::string("mu") + (c.size ? c.size : ""));
    std::vector<std::string> args{"format", file};
    if (c.size) args.insert(args.end(), {"--size", c.size});
    const CliRun run = RunCli(args);
    EXPECT_TRUE(Contains(run.out, "formatted " + file + ": a memory unit of " + std::to_string(c.bytes) + " bytes"))
        << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "checked " + file + ": consistent")) << run.out;
    EXPECT_EQ(fs::file_size(file), c.bytes);
    const std::vector<std::uint8_t> head = ReadRange(file, 0, 18);
    // Bytes 4 to 7, the volume id, are compared with themselves because they differ between
    // volumes. The rest is fixed: the signature, 4 sectors per cluster and root cluster 1 as
    // little-endian 32-bit numbers, then two zero bytes.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{'F', 'A', 'T', 'X', head[4], head[5], head[6], head[7], 4, 0, 0, 0, 1,
                                               0, 0, 0, 0, 0}));
    EXPECT_EQ(run.exitCode, 0) << run.out;
  }
  // A second format of an existing file keeps its size and empties it (--yes: it holds a file).
  FormatForCheck(dir.File("again"));
  WriteText(dir.path() / "x", "x");
  ASSERT_EQ(RunCli({"put", dir.File("again"), dir.File("x"), "/x"}).exitCode, 0);
  // Without --size an existing file keeps its 32 MiB; the 8 MiB default is for new files only.
  ASSERT_TRUE(Contains(RunCli({"format", dir.File("again"), "--yes"}).out, "of 33554432 bytes"));
  // (33554432 - 8192) / 16384 gives 2047 whole clusters, and the root takes one. The 2046 left are
  // 31.97 MiB, which prints as 32.0.
  EXPECT_EQ(RunCli({"ls", dir.File("again")}).out, "\n2,046 blocks free (32.0 MiB)\n");

  // 8388607 is one byte under the 8 MiB accepted above, so it pins the lower limit. 8MX has a
  // valid size followed by a stray letter. All must be refused before the file is made.
  for (const char* bad : {"7M", "8388607", "abc", "8X", "8MX", "100T", ""}) {
    const CliRun run = RunCli({"format", dir.File("bad"), "--size", bad});
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_FALSE(fs::exists(dir.File("bad"))) << bad;
  }
  WriteFileBytes(dir.File("small"), std::vector<std::uint8_t>(4096, 0xAB));
  const CliRun small = RunCli({"format", dir.File("small")});
  // Here the size comes from the file and not from an option, so the code is 5 and not 2. A
  // missing confirmation ends with 5 too; the message tells them apart.
  EXPECT_EQ(small.exitCode, 5);
  EXPECT_TRUE(Contains(small.err, "no size for a FATX volume")) << small.err;
}

TEST(CliContents, PutListGetMkdirRmRoundTrip) {
  TempDir dir;
  const std::string mu = dir.File("mu.img");
  FormatForCheck(mu);
  const fs::path src = dir.path() / "4d530004";
  WriteText(src / "TitleMeta.xbx", "title");
  WriteText(src / "save one" / "data.bin", std::string(40000, 'd'));
  WriteText(src / "empty", "");
  // 400 days back, so that a file stamped with the time of the copy cannot pass for one whose time
  // was kept.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(src / "save one" / "data.bin", old);

  CliRun run = RunCli({"put", mu, src.string(), "/"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The bytes are 5 + 40000 + 0. The two folders are the source folder itself, which lands in the
  // root under its own name, and \"save one\" inside it.
  EXPECT_TRUE(Contains(run.out, "put 3 files, 2 folders, 40005 bytes onto " + mu + ":/\nchecked " + mu + ": " +
                                    kConsistent))
      << run.out;
  EXPECT_TRUE(Contains(run.out, kConsistent)) << run.out;

  // The root lists its entries, then its games (the saves' own test reads those).
  EXPECT_TRUE(RunCli({"ls", mu}).out.starts_with("4d530004/\n\ngames:\n4d530004  "));
  // The folder was stored with a small d; finding it by a capital one shows that letter case does
  // not count in a lookup.
  EXPECT_EQ(RunCli({"ls", mu, "/4D530004"}).out, "TitleMeta.xbx\nempty\nsave one/\n");
  run = RunCli({"ls", mu, "/4d530004", "-l"});
  // An .xbx file hidden and system, as the dashboard shows it only so; other files the archive bit.
  EXPECT_TRUE(Contains(run.out, "--hs-          5  ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "----a          0  ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  TitleMeta.xbx\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "d----          0  ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "3 entries; ")) << run.out;
  // Given a file instead of a folder, ls lists that one entry. Attribute 32 is the archive bit,
  // the same that -l shows as \"a\".
  run = RunCli({"ls", mu, "/4d530004/empty", "--json"});
  EXPECT_TRUE(Contains(run.out, "[{\"name\":\"empty\",\"folder\":false,\"size\":0,\"attributes\":32,\"modified\":\""))
      << run.out;

  run = RunCli({"get", mu, "/4d530004", dir.File("out")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Since the destination does not exist, it becomes the copy of the folder instead of receiving
  // it as a subfolder. It is not counted, so get reports one folder where put reported two.
  EXPECT_EQ(run.out, "got 3 files, 1 folder, 40005 bytes from " + mu + ":/4d530004 into " + dir.File("out") + "\n");
  EXPECT_EQ(ReadFileText(dir.path() / "out" / "save one" / "data.bin"), std::string(40000, 'd'));
  EXPECT_EQ(ReadFileText(dir.path() / "out" / "TitleMeta.xbx"), "title");
  const auto kept = fs::last_write_time(dir.path() / "out" / "save one" / "data.bin");
  EXPECT_LE(std::chrono::abs(kept - old), std::chrono::seconds(2)) << "the time stamp kept, to FATX's two seconds";
  // The destination is a folder by now, so the file goes into it under its own name, over the copy
  // that is already there.
  ASSERT_EQ(RunCli({"get", mu, "/4d530004/TitleMeta.xbx", dir.File("out")}).exitCode, 0);

  run = RunCli({"mkdir", mu, "-p", "/a/b/c"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "made the folder " + mu + ":/a/b/c\nchecked " + mu + ": ")) << run.out;
  // mv: a change of letter case alone, then into a folder that is there.
  run = RunCli({"mv", mu, "/4d530004/empty", "/4d530004/EMPTY"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "moved " + mu + ":/4d530004/empty to /4d530004/EMPTY\nchecked " + mu + ": " + kConsistent))
      << run.out;
  // The renamed entry keeps its place. Sorted by name, with or without regard to case, EMPTY would
  // come before TitleMeta.xbx, so the list follows the order in the folder.
  EXPECT_EQ(RunCli({"ls", mu, "/4d530004"}).out, "TitleMeta.xbx\nEMPTY\nsave one/\n");
  run = RunCli({"mv", mu, "/4d530004/EMPTY", "/a/b"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(RunCli({"ls", mu, "/a/b"}).out, "c/\nEMPTY\n");
  run = RunCli({"rm", mu, "/4d530004/save one/data.bin"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, kConsistent)) << run.out;
  run = RunCli({"rm", "-r", mu, "/a"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The root lists its entries, then its games (the saves' own test reads those).
  EXPECT_TRUE(RunCli({"ls", mu}).out.starts_with("4d530004/\n\ngames:\n4d530004  "));
  // A full check at the end shows that the moves and removals left no cluster allocated without a
  // file.
  EXPECT_EQ(RunCli({"check", mu}).exitCode, 0);
}

TEST(CliContents, WhatTheVolumeCannotDoIsRefusedWithNothingChanged) {
  TempDir dir;
  const std::string mu = dir.File("mu.img");
  FormatForCheck(mu);
  WriteText(dir.path() / "small", "abc");
  ASSERT_EQ(RunCli({"put", mu, dir.File("small"), "/small"}).exitCode, 0);
  ASSERT_EQ(RunCli({"mkdir", mu, "/dir"}).exitCode, 0);
  ASSERT_EQ(RunCli({"put", mu, dir.File("small"), "/dir/inner"}).exitCode, 0);
  {
    std::ofstream big(dir.File("big"), std::ios::binary);
    // Writing one byte at 40 MiB makes a file of 41943041 bytes without writing the rest. That is
    // 2560 full clusters and one byte more, hence the 2561 blocks in the message.
    big.seekp(40 * kMiB);
    big.put('x');
  }
  WriteText(dir.path() / "bad*name", "x");
  // Taken after the setup and before the first refused command; one comparison at the end then
  // covers all the cases. Of the 2047 clusters the root, /small, /dir and /dir/inner take one
  // each, which leaves the 2043 free in the message.
  const std::vector<std::uint8_t> before = ReadFileBytes(mu);

  // The code tells who refused: 8 is the volume, 3 a missing source file on the host, 4 an image
  // that put cannot open, and 1 a file that is no FATX volume. The 43-letter names are one over
  // FATX's limit of 42.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"put", mu, dir.File("small"), "/small"}, 8, mu + ":/small: already there (add --replace to replace a file)"},
      {{"put", mu, dir.File("small"), "/nowhere/x"}, 8, mu + ":/nowhere: no such file or folder"},
      {{"put", mu, dir.File("small"), "/small/x"}, 8, mu + ":/small: not a folder"},
      {{"put", mu, dir.File("big"), "/big"}, 8,
       mu + ":/big: does not fit: the volume is full: needs 2561 blocks (40.0 MiB), 2043 free; nothing changed"},
      {{"put", mu, dir.File("bad*name"), "/"}, 8, mu + ":/bad*name: not a name FATX allows"},
      {{"put", mu, dir.File("missing"), "/"}, 3, "No such file or directory"},
      {{"put", mu, dir.File("small"), dir.File("small"), "/small"}, 8, mu + ":/small: not a folder"},
      {{"mkdir", mu, "/" + std::string(43, 'a')}, 8, "not a name FATX allows"},
      {{"mkdir", mu, "/dir"}, 8, mu + ":/dir: already there"},
      {{"rm", mu, "/dir"}, 8, mu + ":/dir: folder not empty (add -r to remove it with its contents)"},
      {{"rm", mu, "/gone"}, 8, mu + ":/gone: no such file or folder"},
      {{"mv", mu, "/small", "/dir/inner"}, 8, mu + ":/dir/inner: already there (add --replace to replace a file)"},
      {{"mv", mu, "/gone", "/x"}, 8, mu + ":/gone: no such file or folder"},
      {{"mv", mu, "/dir", "/dir/sub"}, 8, "/dir/sub"},
      {{"mv", mu, "/small", "/" + std::string(43, 'a')}, 8, "not a name FATX allows"},
      {{"ls", mu, "/gone"}, 8, mu + ":/gone: no such file or folder"},
      {{"get", mu, "/gone", dir.File("out")}, 8, mu + ":/gone: no such file or folder"},
      {{"ls", dir.File("small")}, 1, dir.File("small") + ": not a FATX volume"},
      {{"put", dir.File("missing.img"), dir.File("small"), "/"}, 4, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
    EXPECT_FALSE(Contains(run.out, "checking the volume")) << "nothing changed, nothing to check";
  }
  EXPECT_TRUE(ReadFileBytes(mu) == before);

  // Asked to, a file is replaced; times of the second copy are its own.
  WriteText(dir.path() / "small", "abcdef");
  const CliRun replaced = RunCli({"put", "--replace", mu, dir.File("small"), "/small"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  ASSERT_EQ(RunCli({"get", mu, "/small", dir.File("back")}).exitCode, 0);
  EXPECT_EQ(ReadFileText(dir.File("back")), "abcdef");
}

TEST(CliContents, CheckRepairFreesLostClustersAndNothingElse) {
  TempDir dir;
  const std::string mu = dir.File("mu.img");
  FormatForCheck(mu);
  WriteText(dir.path() / "file", std::string(20000, 'f'));
  ASSERT_EQ(RunCli({"put", mu, dir.File("file"), "/file"}).exitCode, 0);
  const std::vector<std::uint8_t> sound = ReadFileBytes(mu);
  // The table starts at byte 4096 with 2 bytes per cluster, so the entry of cluster n is at 4096 +
  // 2n, little-endian: 0x66, 0x00 in entry 101 points to 102.
  WriteRange(mu, 4096 + 100 * 2, {0xFF, 0xFF});  // cluster 100: allocated, reached by nothing
  WriteRange(mu, 4096 + 101 * 2, {0x66, 0x00});  // 101 → 102 → end: two more
  WriteRange(mu, 4096 + 102 * 2, {0xFF, 0xFF});
  EXPECT_EQ(RunCli({"check", mu}).exitCode, 7);

  CliRun run = RunCli({"check", "--repair", mu});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "repaired " + mu + ": freed 3 clusters no file or folder reached; ended 0 chains")) << run.out;
  EXPECT_TRUE(Contains(run.out, kConsistent)) << run.out;
  // Equal to the copy taken before the damage: the three entries are 0 again and no other byte of
  // the image has changed.
  EXPECT_TRUE(ReadFileBytes(mu) == sound);

  // A chain run into a folder's cluster: not the repair's to mend.
  WriteRange(mu, 4096 + 2 * 2, {0x01, 0x00});
  // This copy is taken after the damage, because a repair that is refused must leave even the
  // broken table as it found it.
  const std::vector<std::uint8_t> crossed = ReadFileBytes(mu);
  run = RunCli({"check", "--repair", mu});
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_TRUE(Contains(run.err, "damage a repair cannot mend safely")) << run.err;
  EXPECT_TRUE(ReadFileBytes(mu) == crossed);
}

// A change that leaves a sound volume says so in one line; -v prints the
// check's whole report, as a change that leaves damage always does.
TEST(CliContents, AChangeEndsWithTheVerdictAndTheWholeReportWithV) {
  TempDir dir;
  const std::string mu = dir.File("mu.img");
  FormatForCheck(mu);
  CliRun run = RunCli({"mkdir", mu, "/a"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The whole output is compared, so a third line in the short form would fail.
  EXPECT_EQ(run.out, "made the folder " + mu + ":/a\nchecked " + mu + ": " + kConsistent);
  for (const char* flag : {"-v", "--verbose"}) {
    // The flag becomes part of the folder's name, so the second round makes a new folder instead
    // of failing because it is already there.
    run = RunCli({"mkdir", flag, mu, std::string("/b") + flag});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "checking the volume on " + mu + ":\n" + mu + ": FATX\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "  contents  ")) << run.out;
  }
}

// What a cut leaves is named with the command that frees it; a repair counts
// in words ("1 cluster") and, with nothing to free, says so and asks nothing.
TEST(CliContents, CheckNamesTheRepairAndTheRepairCountsInWords) {
  TempDir dir;
  // The space in the name is there for the command suggested below, which must quote the path to
  // be usable as printed.
  const std::string mu = dir.File("my unit.img");
  FormatForCheck(mu);
  // Run in a terminal, where the program could ask, but with no answer to give; the absence of the
  // question is tested below.
  CliRun run = RunCliInTerminal({"check", "--repair", mu}, "");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, mu + ": nothing to repair")) << run.out;
  EXPECT_FALSE(Contains(run.out, "Repair the memory unit")) << "asked with nothing to repair: " << run.out;

  WriteRange(mu, 4096 + 100 * 2, {0xFF, 0xFF});  // cluster 100: allocated, reached by nothing
  run = RunCli({"check", mu});
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_TRUE(Contains(run.out, "only clusters no file reaches (kallowen-cli check --repair '" + mu + "' frees them)"))
      << run.out;
  run = RunCli({"check", "--repair", mu});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "freed 1 cluster no file or folder reached; ended 0 chains at their file's size, "
                                "freeing 0 clusters\n"))
      << run.out;
}

TEST(CliContents, OnALoopDeviceChangesAreAskedAbout) {
  TempDir dir;
  MakeDeviceFile(dir.File("backing"), 32 * kMiB, std::vector<std::uint8_t>(4096, 0xAB));
  // Attaching a loop device can be impossible on a given machine, in which case the test is
  // skipped here, before any command runs.
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("backing"));

  CliRun run = RunCli({"format", loop->path()});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "kallowen-cli: not confirmed: " + loop->path() +
                        " holds other data (bytes that are not 0 from byte 0) and standard input is not a terminal; "
                        "add --yes to format it anyway\n");
  // The refused format must not have written anything: the filler bytes are still at the start of
  // the device.
  EXPECT_EQ(ReadRange(loop->path(), 0, 4), (std::vector<std::uint8_t>(4, 0xAB)));
  EXPECT_EQ(RunCli({"format", loop->path(), "--size", "8M", "--yes"}).exitCode, 2) << "a drive has its own size";

  run = RunCliInTerminal({"format", loop->path()}, "yes\n");
  EXPECT_TRUE(Contains(run.out, "Format " + loop->path() + " (32.0 MiB")) << run.out;
  EXPECT_TRUE(Contains(run.out, "as a memory unit? Everything on it is lost.")) << run.out;
  EXPECT_TRUE(Contains(run.out, "formatted " + loop->path() + ": a memory unit of 33554432 bytes")) << run.out;

  // Claimed by someone else, as a mounted file system claims it: refused.
  WriteText(dir.path() / "file", std::string(70000, 'f'));
  {
    // On Linux, O_EXCL without O_CREAT on a block device claims it exclusively, and a second
    // exclusive open fails as busy. That stands in for a mount without needing one.
    const int holder = open(loop->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // With --yes given, the refusal can only come from the claim; a missing confirmation would end
    // with the same code 5.
    run = RunCli({"put", "--yes", loop->path(), dir.File("file"), "/file"});
    // Closed before the commands below, which would otherwise be refused as in use as well.
    close(holder);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_TRUE(Contains(run.err, loop->path() + ": in use")) << run.err;
  }
  run = RunCli({"put", loop->path(), dir.File("file"), "/file"});
  EXPECT_EQ(run.exitCode, 5) << "not confirmed";
  run = RunCli({"put", "--yes", loop->path(), dir.File("file"), "/file"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, kConsistent)) << run.out;
  // Reading needs no --yes, even on a device. The 70000 bytes span five clusters, so the copy also
  // has to follow a chain.
  ASSERT_EQ(RunCli({"get", loop->path(), "/file", dir.File("back")}).exitCode, 0);
  EXPECT_EQ(ReadFileText(dir.File("back")), std::string(70000, 'f'));
  run = RunCli({"rm", "--yes", loop->path(), "/file"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // All 2046 blocks are free again, the same count as on a freshly formatted volume of this size.
  EXPECT_EQ(RunCli({"ls", loop->path()}).out, "\n2,046 blocks free (32.0 MiB)\n");
  // Through to the file behind the device.
  EXPECT_EQ(ReadRange(dir.File("backing"), 0, 4), (std::vector<std::uint8_t>{'F', 'A', 'T', 'X'}));
}

}  // namespace
}  // namespace kallowen::testing
