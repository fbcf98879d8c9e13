// SPDX-License-Identifier: GPL-3.0-or-later
// format looks before it writes: one table of media, each identified, named
// in format's question (without an answer nothing changes, exit 5), formatted
// with --yes unless it is a console hard disk, and named by ls instead of
// being sent to format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "text/medium_contents_text.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/loop_device.h"
#include "tests/support/run_program.h"
#include "volume/access_context.h"
#include "volume/medium_identify.h"
#include "volume/volume_medium.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kConsoleDiskE = 0xABE80000;

bool HaveProgram(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v " + name + " || test -x /usr/sbin/" + name}).exitCode == 0;
}

void Run(const std::vector<std::string>& argv) {
  const ProgramRun run = RunProgram(argv);
  ASSERT_EQ(run.exitCode, 0) << argv[0] << ": " << run.output;
}

void Sparse(const std::string& path, std::uint64_t bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app).close();
  fs::resize_file(path, bytes);
}

void Cli(const std::vector<std::string>& args) {
  const CliRun run = RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

// A unit of 8 MiB holding four games with a save each.
void UnitWithGames(const std::string& path) {
  Cli({"format", path});
  for (const char* game : {"4d530004", "4d530005", "4d530006", "4d530007"}) {
    Cli({"mkdir", "-p", path, std::string("/") + game + "/SAVE1"});
  }
}

MediumContents Identify(const std::string& path, bool isDrive) {
  VolumeMedium medium;
  const Outcome opened = medium.Open(path, VolumeMedium::Access::Read, SystemAccess());
  EXPECT_TRUE(opened.ok()) << path;
  MediumContents contents = IdentifyMedium(medium, path, isDrive);
  (void)medium.Close();
  return contents;
}

struct Row {
  const char* name;
  const char* tool;  // a program the row needs; nullptr for none
  std::function<void(const std::string&)> make;
  std::vector<std::string> extra;  // format's options beyond the medium
  MediumKind kind;
  std::string held;  // "… holds <held>"
  bool asked;        // format without --yes asks (and without a terminal refuses, exit 5)
  bool device;       // also run on a loop device
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"zeros", nullptr, [](const std::string& p) { WriteFileBytes(p, std::vector<std::uint8_t>(8 * kMiB, 0)); }, {},
       MediumKind::Zeros, "only zeros", false, true},
      {"a sparse empty file", nullptr, [](const std::string& p) { Sparse(p, 64 * kMiB); }, {}, MediumKind::Zeros,
       "only zeros", false, false},
      {"an empty file", nullptr, [](const std::string& p) { Sparse(p, 0); }, {"--size", "8M"}, MediumKind::Empty,
       "nothing yet", false, false},
      {"a blank unit", nullptr, [](const std::string& p) { Cli({"format", p}); }, {}, MediumKind::BlankUnit,
       "a blank memory unit", false, false},
      {"a unit with games", nullptr, UnitWithGames, {}, MediumKind::Unit, "a memory unit with 4 games and 4 saves",
       true, false},
      {"a unit with files and no game", nullptr,
       [](const std::string& p) {
         Cli({"format", p});
         std::ofstream(p + ".txt") << "notes";
         Cli({"mkdir", p, "/notes"});
         Cli({"put", p, p + ".txt", "/notes/a.txt"});
       },
       {}, MediumKind::Unit, "a memory unit with 1 file and 1 folder", true, false},
      {"a damaged unit: entry 0 of its table cleared", nullptr,
       [](const std::string& p) {
         UnitWithGames(p);
         WriteRange(p, 4096, {0, 0});
       },
       {}, MediumKind::DamagedUnit, "a damaged memory unit with 4 games and 4 saves", true, false},
      {"a damaged unit: no sectors per cluster", nullptr,
       [](const std::string& p) {
         UnitWithGames(p);
         WriteRange(p, 8, {0, 0, 0, 0});  // nothing the check can walk
       },
       {}, MediumKind::DamagedUnit, "a damaged memory unit", true, false},
      {"FAT16", "mkfs.fat",
       [](const std::string& p) {
         Sparse(p, 32 * kMiB);
         Run({"mkfs.fat", "-F", "16", p});
       },
       {}, MediumKind::Foreign, "a FAT16 file system", true, true},
      {"FAT32", "mkfs.fat",
       [](const std::string& p) {
         Sparse(p, 64 * kMiB);
         Run({"mkfs.fat", "-F", "32", p});
       },
       {}, MediumKind::Foreign, "a FAT32 file system", true, false},
      {"ext2", "mkfs.ext2",
       [](const std::string& p) {
         Sparse(p, 32 * kMiB);
         // 1 KiB blocks leave old bytes where a larger layout's root would be: the fresh
         // unit's closing check still reads the medium's own layout.
         Run({"mkfs.ext2", "-q", "-F", "-b", "1024", p});
       },
       {}, MediumKind::Foreign, "an ext2 file system", true, false},
      {"MBR", "sfdisk",
       [](const std::string& p) {
         Sparse(p, 32 * kMiB);
         Run({"sh", "-c", "echo ',,L' | sfdisk -q '" + p + "'"});
       },
       {}, MediumKind::Foreign, "an MBR partition table", true, false},
      {"GPT", "sfdisk",
       [](const std::string& p) {
         Sparse(p, 32 * kMiB);
         Run({"sh", "-c", "echo 'label: gpt' | sfdisk -q '" + p + "'"});
       },
       {}, MediumKind::Foreign, "a GPT partition table", true, true},
      {"a ZIP with --size", "python3",
       [](const std::string& p) {
         Run({"python3", "-c", "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('a', 'b')",
              p});
       },
       {"--size", "8M"}, MediumKind::Zip, "a ZIP archive", true, false},
      // A qcow2 image is read as the disk it holds: a new one holds only zeros.
      {"a qcow2 image of an empty disk", "qemu-img",
       [](const std::string& p) { Run({"qemu-img", "create", "-q", "-f", "qcow2", p, "1G"}); }, {},
       MediumKind::Zeros, "only zeros", false, false},
      {"a text file of 9.4 MB", nullptr,
       [](const std::string& p) {
         std::string text;
         while (text.size() < 9'400'000) text += "a line of notes, as a text file holds them\n";
         text.resize(9'400'000);
         std::ofstream(p, std::ios::binary) << text;
       },
       {}, MediumKind::OtherData, "9.0 MiB of other data", true, false},
      {"one byte at the end of a sparse file", nullptr,
       [](const std::string& p) {
         Sparse(p, 64 * kMiB);
         WriteRange(p, 64 * kMiB - 1, {1});
       },
       {}, MediumKind::OtherData, "4.0 KiB of other data", true, false},
  };
  return rows;
}

// The line format prints when it may not go on without an answer.
std::string NotConfirmed(const std::string& path, const std::string& held) {
  return "kallowen-cli: not confirmed: " + path + " holds " + held +
         " and standard input is not a terminal; add --yes to format it anyway\n";
}

// What ls says of a medium that is no readable unit yet holds something.
std::string NotAUnit(const std::string& path, const Row& row) {
  if (row.kind == MediumKind::DamagedUnit) {
    return "kallowen-cli: " + path + ": holds a memory unit too damaged to read (kallowen-cli check " + path +
           " lists what is wrong)\n";
  }
  return "kallowen-cli: " + path + ": not a FATX volume: it holds " + row.held + ", not a memory unit\n";
}

// One case per row of the table, so that they run side by side.
class CliFormatMedium : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CliFormatMedium, IsNamedAndOnlyWhatLosesNothingIsFormattedUnasked) {
  TempDir dir;
  const Row& row = Rows()[GetParam()];
  SCOPED_TRACE(row.name);
  ASSERT_TRUE(row.tool == nullptr || HaveProgram(row.tool))
      << row.tool << " is missing (scripts/packages/test.txt lists it)";
  const std::string path = dir.File("medium.img");
  fs::remove(path);
  row.make(path);
  const MediumContents contents = Identify(path, false);
  ASSERT_TRUE(contents.outcome.ok());
  EXPECT_EQ(contents.kind, row.kind);
  EXPECT_EQ(ContentsText(contents), row.held);
  if (row.kind == MediumKind::Foreign) {
    // Windows' signatures name what the real tools made as libblkid does.
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(path, VolumeMedium::Access::Read, SystemAccess()).ok());
    MediumContents bySignatures = contents;
    bySignatures.foreign = RecogniseForeignSignature(medium);
    EXPECT_EQ(ContentsText(bySignatures), row.held) << "by the signatures";
    (void)medium.Close();
  }

  // ls names it; only a medium of zeros is sent to format.
  const CliRun ls = RunCli({"ls", path});
  if (row.kind == MediumKind::Zeros || row.kind == MediumKind::Empty) {
    EXPECT_TRUE(Contains(ls.err, "format it first with kallowen-cli format " + path)) << ls.err;
  } else if (row.kind == MediumKind::Unit || row.kind == MediumKind::BlankUnit ||
             (row.kind == MediumKind::DamagedUnit && row.held != "a damaged memory unit")) {
    EXPECT_EQ(ls.exitCode, 0) << "still listed: " << ls.err;
  } else {
    EXPECT_EQ(ls.exitCode, 1);
    EXPECT_EQ(ls.err, NotAUnit(path, row));
  }

  std::vector<std::string> args{"format", path};
  args.insert(args.end(), row.extra.begin(), row.extra.end());
  const std::vector<std::uint8_t> before = ReadFileBytes(path);
  const CliRun unanswered = RunCli(args);
  if (row.asked) {
    EXPECT_EQ(unanswered.exitCode, 5);
    EXPECT_EQ(unanswered.err, NotConfirmed(path, row.held));
    EXPECT_EQ(unanswered.out, "");
    EXPECT_TRUE(ReadFileBytes(path) == before) << "refused: every byte as it was";
    args.push_back("--yes");
    const CliRun yes = RunCli(args);
    EXPECT_EQ(yes.exitCode, 0) << yes.err;
  } else {
    EXPECT_EQ(unanswered.exitCode, 0) << unanswered.err;
    EXPECT_EQ(unanswered.err, "");
  }
  EXPECT_EQ(Identify(path, false).kind, MediumKind::BlankUnit);
}

INSTANTIATE_TEST_SUITE_P(Media, CliFormatMedium, ::testing::Range<std::size_t>(0, Rows().size()));

// Asked on a terminal, the question names what is there; "no" changes nothing.
TEST(CliFormatContents, TheQuestionNamesWhatIsThere) {
  TempDir dir;
  const std::string path = dir.File("u.img");
  UnitWithGames(path);
  WriteRange(path, 4096, {0, 0});
  const std::vector<std::uint8_t> before = ReadFileBytes(path);
  const CliRun declined = RunCliInTerminal({"format", path}, "no\n");
  EXPECT_EQ(declined.exitCode, 5);
  EXPECT_TRUE(Contains(declined.out, path + " holds a damaged memory unit with 4 games and 4 saves. Format it? "
                                            "Everything on it is lost. Type yes to go on: "))
      << declined.out;
  EXPECT_TRUE(ReadFileBytes(path) == before);
}

// A PARTINFO table in sector 0 whose entry 0 (E:) starts at LBA 1 and holds
// 0x4000 sectors, and E:'s FATX header right after it.
std::vector<std::uint8_t> PartInfoWithE() {
  std::vector<std::uint8_t> bytes = BytesOf("****PARTINFO****");
  bytes.resize(48);
  const std::vector<std::uint8_t> name = BytesOf("XBOX DATA       ");
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00});
  bytes.resize(512);
  bytes.insert(bytes.end(), {'F', 'A', 'T', 'X'});
  return bytes;
}

// A console disk as a sparse image, FATX where its E: or X: starts, or where
// its PARTINFO table puts E:: never formatted whole as one memory unit, even
// with --yes.
TEST(CliFormatContents, AConsoleHardDiskIsNeverFormattedWhole) {
  TempDir dir;
  const struct {
    const char* name;
    std::uint64_t bytes;
    std::uint64_t at;
    std::vector<std::uint8_t> sign;
    std::string lsSays;  // after the path
  } disks[] = {
      {"E: of a retail disk", 8'004'132'864, kConsoleDiskE, {'F', 'A', 'T', 'X'},
       "not a FATX volume: it holds a console hard disk, not a memory unit"},
      {"X: at 0x80000 on a dump cut short at 1 GiB", 1024 * kMiB, 0x80000, {'F', 'A', 'T', 'X'},
       "no partition E: on this console disk (it has X:)"},
      {"a PARTINFO table", 16 * kMiB, 0, PartInfoWithE(),
       "not a FATX volume: it holds a console hard disk, not a memory unit"},
  };
  for (const auto& disk : disks) {
    SCOPED_TRACE(disk.name);
    const std::string path = dir.File("xbox_hdd.img");
    fs::remove(path);
    Sparse(path, disk.bytes);
    WriteRange(path, disk.at, disk.sign);
    EXPECT_EQ(Identify(path, false).kind, MediumKind::ConsoleDisk);
    const std::string refused = "kallowen-cli: " + path +
                                " holds a console hard disk: it is never formatted whole as one memory unit, not "
                                "even with --yes; format one partition (--partition LETTER; kallowen-cli partitions lists "
                                "them) or lay it out anew (--hard-disk); nothing written\n";
    for (const bool yes : {false, true}) {
      std::vector<std::string> args{"format", path};
      if (yes) args.push_back("--yes");
      const CliRun run = RunCli(args);
      EXPECT_EQ(run.exitCode, 5);
      EXPECT_EQ(run.err, refused);
    }
    EXPECT_EQ(fs::file_size(path), disk.bytes);
    EXPECT_EQ(ReadRange(path, disk.at, disk.sign.size()), disk.sign);
    const CliRun ls = RunCli({"ls", path});
    EXPECT_EQ(ls.err, "kallowen-cli: " + path + ": " + disk.lsSays + "\n");
  }
}

// On a drive the question is always asked (its bytes are sampled, not read
// end to end), naming what it holds; a console disk is refused there too.
TEST(CliFormatContents, OnALoopDeviceTheQuestionNamesWhatItHolds) {
  TempDir dir;
  const std::string backing = dir.File("backing");
  Sparse(backing, 32 * kMiB);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, backing);
  for (const Row& row : Rows()) {
    if (!row.device || (row.tool != nullptr && !HaveProgram(row.tool))) continue;
    SCOPED_TRACE(row.name);
    const std::string made = dir.File("made");
    fs::remove(made);
    row.make(made);
    std::vector<std::uint8_t> bytes = ReadFileBytes(made);
    bytes.resize(32 * kMiB);
    WriteRange(loop->path(), 0, bytes);
    const MediumContents contents = Identify(loop->path(), true);
    EXPECT_EQ(contents.kind, row.kind);
    const std::string held =
        row.kind == MediumKind::Zeros ? "only zeros where read (its start and samples of the rest)" : row.held;
    EXPECT_EQ(ContentsText(contents), held);
    const CliRun run = RunCli({"format", loop->path()});
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err, NotConfirmed(loop->path(), held));
  }
  // A drive big enough for X: (a dump cut short at 1 GiB), FATX where X: starts.
  const std::string diskBacking = dir.File("disk-backing");
  Sparse(diskBacking, 1024 * kMiB);
  WriteRange(diskBacking, 0x80000, {'F', 'A', 'T', 'X'});
  KALLOWEN_ATTACH_LOOP_OR_SKIP(diskLoop, diskBacking);
  const CliRun disk = RunCli({"format", diskLoop->path(), "--yes"});
  EXPECT_EQ(disk.exitCode, 5);
  EXPECT_TRUE(Contains(disk.err, diskLoop->path() + " holds a console hard disk: it is never formatted whole")) << disk.err;
  EXPECT_EQ(ReadRange(diskLoop->path(), 0x80000, 4), (std::vector<std::uint8_t>{'F', 'A', 'T', 'X'}));
}

}  // namespace
}  // namespace kallowen::testing
