// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli on a console disk: a raw image laid out by `format --hard-disk`
// (a sparse 8,004,132,864-byte file) taken through every command on a unit's
// contents, each on the partition --partition names or on E: by default;
// the saves under E:\UDATA; the system partition and the config area never
// changed by a saves command; a whole disk never formatted as one unit; an
// F: of 64 KiB clusters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/disk/partition_map.h"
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

namespace fs = std::filesystem;

// Reads just the range asked for, as the disk image is too big to load whole for a comparison.
std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset, std::size_t bytes) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> read(bytes);
  file.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(bytes));
  // Cut to what was really read: a range past the end gives fewer bytes, and a file that cannot be
  // opened gives none.
  read.resize(static_cast<std::size_t>(file.gcount()));
  return read;
}

// A command line run, its exit code, and texts each found somewhere in its
// standard output and error.
struct Step {
  std::vector<std::string> args;
  int exitCode;
  // Each text must occur somewhere, in no given order; with an empty list only the exit code is
  // checked.
  std::vector<std::string> out;
};

// Runs the steps in their order on the same files, so a step may build on what an earlier one
// wrote. The checks are EXPECTs: after a failed step the rest still run, and may fail because of
// it.
void RunSteps(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    std::string typed;
    for (const std::string& arg : step.args) typed += arg + " ";
    // Puts the whole command line into the message of a failure, which otherwise would not tell
    // the steps apart.
    SCOPED_TRACE(typed);
    const CliRun run = RunCli(step.args);
    EXPECT_EQ(run.exitCode, step.exitCode) << run.out << run.err;
    for (const std::string& expected : step.out) {
      EXPECT_TRUE(Contains(run.out + run.err, expected)) << "expected: " << expected << "\n" << run.out << run.err;
    }
  }
}

// Each test starts from a newly formatted disk with a filled config area, and finds beside it
// saves.zip, the tree it was made from, and a small text file.
class CliDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const CliRun formatted = RunCli({"format", disk, "--hard-disk"});
    // A fatal failure in SetUp keeps the test's body from running, so no test works on a half-made
    // disk.
    ASSERT_EQ(formatted.exitCode, 0) << formatted.out << formatted.err;
    ASSERT_EQ(fs::file_size(disk), kRetailDiskBytes);
    // A config area as a console leaves one: its refurb sector and settings.
    std::vector<std::uint8_t> config(kConfigAreaBytes);
    // The values run 5, 18, 31 and so on, cut to a byte: index 20 gives 265, stored as 9. With
    // neighbours that differ, a stray write of zeros or of one repeated value would show.
    for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<std::uint8_t>(i * 13 + 5);
    // Done after the fill, which would overwrite it. Four letters are copied without a closing
    // zero; `partitions --json` must report them as the refurb mark.
    std::copy_n("BRFR", 4, config.begin() + kRefurbOffset);
    // Written once the disk is formatted, so that Untouchable() compares these bytes and not what
    // the format left.
    WriteRange(disk, 0, config);

    const fs::path tree = dir.path() / "tree" / "UDATA" / "4d530004";
    fs::create_directories(tree / "A1B2C3D4E5F6");
    // The two meta files carry the names `ls` shows and commands accept: "Sarnvik Racing" for the
    // game 4d530004 and "Lap record" for its save.
    WriteFileBytes((tree / "TitleMeta.xbx").string(), BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing")));
    WriteFileBytes((tree / "A1B2C3D4E5F6" / "SaveMeta.xbx").string(), BytesOf(MakeMetaFile("Name", "Lap record")));
    // 40000 bytes span three 16 KiB clusters, so the copies compared later depend on following a
    // chain.
    WriteFileBytes((tree / "A1B2C3D4E5F6" / "save.dat").string(), PatternBytes(40000, 2));
    fs::create_directories(dir.path() / "tree" / "TDATA" / "4d530004");
    // Title data, which belongs in TDATA and which the import counts apart from the saves.
    WriteFileBytes((dir.path() / "tree" / "TDATA" / "4d530004" / "cache.bin").string(), PatternBytes(100, 3));
    // zip runs inside the tree, so the archive's paths begin with UDATA and TDATA and not with the
    // temporary folder.
    ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("saves.zip"), "UDATA", "TDATA"}, dir.File("tree")).exitCode, 0);
    WriteFileBytes(dir.File("notes.txt"), BytesOf("notes"));
  }

  // The bytes no saves command may change: the config area, and C:'s header, table and root.
  std::vector<std::uint8_t> Untouchable() {
    std::vector<std::uint8_t> bytes = ReadRange(disk, 0, kConfigAreaBytes);
    // C: is compared by its first 256 KiB and not read whole.
    const std::vector<std::uint8_t> c = ReadRange(disk, kRetailCOffset, 256 * 1024);
    bytes.insert(bytes.end(), c.begin(), c.end());
    return bytes;
  }

  TempDir dir;
  // Its initializer calls dir.File(), so it must stay below `dir`.
  const std::string disk = dir.File("xbox_hdd.img");
};

TEST_F(CliDisk, EveryUnitCommandWorksOnAPartitionAndSavesLiveUnderUdata) {
  // Taken before the first step, to be compared after the last one.
  const std::vector<std::uint8_t> untouchable = Untouchable();
  // The order matters: the import fills E: before it is listed, exported and checked. Some
  // numbers: X:'s 786432000 bytes are 48000 clusters, of which header and table (4096 + 98304
  // bytes) cost 6.25, leaving 47993 whole ones; the root takes one, so 47992 are free. E: ends
  // with five folders (UDATA, TDATA, the game in both, and the save) and four files. Among the
  // refusals, Q is a proper letter that this disk lacks and gives 1, while EE is no letter at all
  // and gives 2.
  const std::vector<Step> steps = {
      {{"partitions", disk},
       0,
       {"X:  game cache  at       524288   750.0 MiB  16.0 KiB clusters  consistent, and its layout suits the "
        "medium; 47992 blocks free\n",
        "C:  system", "E:  data        at   2884108288     4.8 GiB"}},
      {{"partitions", disk, "--json"}, 0, {"\"table\": \"retail\", \"refurb\": \"BRFR\"", "\"letter\": \"E\", \"holds\": \"data\""}},
      {{"import", disk, dir.File("saves.zip")},
       0,
       {"imported 3 files (0 replaced) and 2 new folders for 4d530004", ", and 1 file of title data into E:\\TDATA\n",
        "checked " + disk + " (E:): consistent"}},
      {{"ls", disk}, 0, {"UDATA/\nTDATA/\n", "games:\n4d530004  Sarnvik Racing", "A1B2C3D4E5F6   Lap record", " blocks free (4.8 GiB)\n"}},
      {{"ls", disk, "/UDATA/4d530004", "-l", "-p", "e:"}, 0, {"A1B2C3D4E5F6/", "TitleMeta.xbx"}},
      {{"export", disk, "Sarnvik Racing", dir.File("out.zip")}, 0, {"exported 3 files in 2 folders"}},
      {{"put", disk, dir.File("notes.txt"), "/", "-p", "X"}, 0, {"checked " + disk + " (X:): consistent"}},
      {{"ls", disk, "--partition", "X"}, 0, {"notes.txt\n"}},
      {{"get", disk, "-p", "x:", "/notes.txt", dir.File("back.txt")}, 0, {"got 1 file"}},
      {{"mkdir", disk, "--partition", "Y", "/cache"}, 0, {"checked " + disk + " (Y:): consistent"}},
      {{"rm", disk, "-p", "Y", "/cache"}, 0, {"removed"}},
      {{"check", disk}, 0, {disk + " (E:): FATX", "32 sectors of 512 bytes", "(32-bit entries)", "5 folders, 4 files"}},
      {{"check", disk, "-p", "C", "--json"}, 0, {"\"consistent\""}},
      {{"check", disk, "--repair", "-p", "Z"}, 0, {disk + " (Z:): nothing to repair"}},
      {{"format", disk, "-p", "Z", "--yes"}, 0, {"formatted " + disk + " (Z:): a partition of 786432000 bytes"}},
      // Refusals: each leaves every byte as it was.
      {{"import", disk, "-p", "C", dir.File("saves.zip")}, 5, {"the console's system partition"}},
      {{"ls", disk, "-p", "Q"}, 1, {"no partition Q: on this console disk (it has X:, Y:, Z:, C:, E:)"}},
      {{"ls", disk, "-p", "EE"}, 2, {"'EE' is no partition letter"}},
      {{"format", disk, "--yes"}, 5, {"holds a console hard disk: it is never formatted whole"}},
      {{"ls", dir.File("notes.txt"), "-p", "E"}, 1, {"not a console disk"}},
  };
  RunSteps(steps);
  EXPECT_EQ(ReadFileBytes(dir.File("back.txt")), BytesOf("notes"));
  // The export is unpacked by a separate program, so the archive is not judged only by the code
  // that wrote it.
  ASSERT_EQ(RunProgram({"unzip", "-q", dir.File("out.zip"), "-d", dir.File("back")}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("back/UDATA/4d530004/A1B2C3D4E5F6/save.dat")), PatternBytes(40000, 2));
  // One comparison covers the whole list, the refused commands and the format of Z: included.
  EXPECT_TRUE(Untouchable() == untouchable) << "a command changed the config area or C:";
}

TEST_F(CliDisk, ARefusedImportLeavesTheDiskAsItWas) {
  // No UDATA yet: the import would make it; refused for a name FATX cannot hold, it makes nothing.
  const fs::path bad = dir.path() / "bad" / "UDATA" / "4d530004" / std::string(50, 'n');
  // FATX names hold at most 42 characters and this folder's has 50.
  fs::create_directories(bad);
  WriteFileBytes((bad / "f").string(), BytesOf("x"));
  // E: has about 312,500 clusters with 4 table bytes each, so its table ends after some 1.2 MiB
  // and the root follows. The first 2 MiB therefore take in the header, the table and the root,
  // where a new UDATA would show.
  const std::vector<std::uint8_t> before = ReadRange(disk, kRetailEOffset, 2u << 20);
  // The source is a plain folder this time and not an archive.
  const CliRun run = RunCli({"import", disk, dir.File("bad")});
  EXPECT_NE(run.exitCode, 0) << run.out << run.err;
  const CliRun listed = RunCli({"ls", disk});
  // The listing must be wholly empty: an UDATA made before the refusal would appear in it.
  EXPECT_EQ(listed.out, "") << listed.out;
  EXPECT_TRUE(ReadRange(disk, kRetailEOffset, 2u << 20) == before);
}

TEST_F(CliDisk, TitleDataGoesIntoTdataInTheSameImportAndARefusalLeavesBothFoldersAsTheyWere) {
  // Puts the older save and title data on the disk, for the second backup to clash with.
  ASSERT_EQ(RunCli({"import", disk, dir.File("saves.zip")}).exitCode, 0);
  // The same backup with a new save and other title data: refused whole, the new save not written either.
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "UDATA" / "4d530004" / "B2C3D4E5F6A1");
  WriteFileBytes((tree / "UDATA" / "4d530004" / "B2C3D4E5F6A1" / "SaveMeta.xbx").string(),
                 BytesOf(MakeMetaFile("Name", "Second lap")));
  // 120 bytes of another pattern in place of the 100 imported before, so the file differs in both
  // length and contents.
  WriteFileBytes((tree / "TDATA" / "4d530004" / "cache.bin").string(), PatternBytes(120, 4));
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("newer.zip"), "UDATA", "TDATA"}, dir.File("tree")).exitCode, 0);
  // 4 MiB are compared here, reaching past the root into the first clusters of files, where a save
  // written too early would show.
  const std::vector<std::uint8_t> before = ReadRange(disk, kRetailEOffset, 4u << 20);
  const std::vector<std::uint8_t> untouchable = Untouchable();
  CliRun run = RunCli({"import", disk, dir.File("newer.zip")});
  // 8 is the exit code for a clash with what is on the disk already; CopyTakesSaves below expects
  // it for saves too.
  EXPECT_EQ(run.exitCode, 8) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, disk + ":/TDATA/4d530004/cache.bin: title data on the disk already, with other "
                                      "contents; nothing imported (add --replace to replace it)")) << run.err;
  EXPECT_TRUE(ReadRange(disk, kRetailEOffset, 4u << 20) == before) << "a refused import changed E:";

  // The same archive again, now allowed to replace. The three files of the old save are unchanged
  // and not counted, so the one imported file is the new SaveMeta.xbx; cache.bin is counted apart,
  // as replaced title data.
  run = RunCli({"import", disk, dir.File("newer.zip"), "--replace"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "imported 1 file (0 replaced) and 1 new folder for 4d530004 (Sarnvik Racing), and 1 "
                                "file of title data (1 replaced) into E:\\TDATA\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "checked " + disk + " (E:): consistent")) << run.out;
  ASSERT_EQ(RunCli({"get", disk, "/TDATA/4d530004/cache.bin", dir.File("cache.bin")}).exitCode, 0);
  // Read back from the disk, to show that the new contents arrived and not just the message.
  EXPECT_EQ(ReadFileBytes(dir.File("cache.bin")), PatternBytes(120, 4));
  EXPECT_TRUE(Contains(RunCli({"ls", disk}).out, "B2C3D4E5F6A1   Second lap"));
  EXPECT_TRUE(Untouchable() == untouchable);
}

// Saves lie under UDATA on the disk and right in the root on the unit, so a copy has to change
// their paths on the way, in both directions.
TEST_F(CliDisk, CopyTakesSavesBetweenADiskAndAUnitBothWaysWithTheImportsClashRules) {
  ASSERT_EQ(RunCli({"import", disk, dir.File("saves.zip")}).exitCode, 0);
  const std::string unit = dir.File("unit.img");
  ASSERT_EQ(RunCli({"format", unit}).exitCode, 0);
  const std::vector<std::uint8_t> untouchable = Untouchable();
  // The steps build on each other. The first copy makes both sides equal, so the second finds
  // nothing to do. The put then changes save.dat on the unit alone: copying back clashes, and with
  // --replace exactly one file is written, as the other two still match.
  RunSteps({
      {{"copy", disk, unit}, 0, {"copied 3 files (0 replaced) and 2 new folders for 4d530004 (Sarnvik Racing) from " + disk + " (E:)"}},
      {{"copy", disk, unit, "Sarnvik Racing/Lap record"}, 0, {"3 files were there already, the same byte for byte"}},
      {{"copy", unit, unit}, 5, {"are the same unit; nothing copied"}},
      {{"copy", unit, disk, "4d530005"}, 8, {"no game '4d530005'"}},
      {{"put", unit, dir.File("notes.txt"), "/4d530004/A1B2C3D4E5F6/save.dat", "--replace"}, 0, {}},
      {{"copy", unit, disk}, 8, {"Sarnvik Racing / 'Lap record' is on " + disk + " (E:) already, with other contents"}},
      {{"copy", unit, disk, "--replace"}, 0, {"copied 1 file (1 replaced)"}},
      {{"get", disk, "/UDATA/4d530004/A1B2C3D4E5F6/save.dat", dir.File("copied.dat")}, 0, {}},
  });
  // The disk's save.dat now holds the five bytes put on the unit, so the replacing copy went from
  // unit to disk.
  EXPECT_EQ(ReadFileBytes(dir.File("copied.dat")), BytesOf("notes"));
  EXPECT_TRUE(Untouchable() == untouchable);
}

TEST_F(CliDisk, MountServesEAsAFolder) {
  // Mounting needs FUSE, which a build machine or container may lack; the test is then skipped and
  // not failed.
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse: FUSE is not available here";
  ASSERT_EQ(RunCli({"import", disk, dir.File("saves.zip")}).exitCode, 0);
  fs::create_directories(dir.path() / "mnt");
  const CliRun mounted = RunCli({"mount", disk, dir.File("mnt"), "--read-only"});
  // The device may be there while the helper that does the mounting is missing or not permitted.
  // Other errors of the mount still fail the test below.
  if (mounted.exitCode != 0 && Contains(mounted.err, "fusermount")) GTEST_SKIP() << mounted.err;
  ASSERT_EQ(mounted.exitCode, 0) << mounted.out << mounted.err;
  // The result is only stored here and checked after the unmount. An assertion that ended the test
  // at this point would leave the folder mounted while the temporary directory is cleaned up.
  const bool there = fs::exists(dir.path() / "mnt" / "UDATA" / "4d530004" / "A1B2C3D4E5F6" / "save.dat");
  const CliRun unmounted = RunCli({"unmount", dir.File("mnt")});
  EXPECT_TRUE(there);
  EXPECT_EQ(unmounted.exitCode, 0) << unmounted.err;
}

// A bigger disk's F: laid out with 64 KiB clusters, as other tools may leave
// it: every unit command reads and changes it in those clusters.
TEST(CliDiskClusters, AnExtendedPartitionOf64KibClustersTakesEveryUnitCommand) {
  TempDir dir;
  const std::string disk = dir.File("big_hdd.img");
  // The disk is made this much longer than a retail one, and the space behind E: is what becomes
  // F:.
  constexpr std::uint64_t kFBytes = 40u << 20;
  MakeDeviceFile(disk, kRetailDiskBytes + kFBytes, {});
  const CliRun formatted = RunCli({"format", disk, "--hard-disk", "--yes"});
  ASSERT_EQ(formatted.exitCode, 0) << formatted.out << formatted.err;
  // F:'s head, table and root as a 64 KiB layout; the rest of F: is zeros in the file already.
  MemoryByteMedium f(kFBytes);
  // The layout is made in memory on a medium of F:'s exact size, so that the table's length and
  // the cluster count come out right for the partition.
  ASSERT_TRUE(FormatFatx(f, {.volumeId = 7, .convention = FatxConvention::PcLibrary, .clusterBytes = 65536}).ok());
  // Header 4096, table 4096 and one root cluster of 65536: 73728 bytes in all. The table needs two
  // bytes for each of 639 clusters and still fills one 4096-byte page.
  const std::vector<std::uint8_t> head(f.Bytes().begin(), f.Bytes().begin() + 4096 + 4096 + 65536);
  // Replaces the start of the F: that the format laid out, and must therefore come after it.
  WriteRange(disk, kRetailFOffset, head);
  WriteFileBytes(dir.File("notes.txt"), BytesOf("notes"));
  // 200000 bytes are just over three 64 KiB clusters (196608), so the file takes four.
  WriteFileBytes(dir.File("big.bin"), PatternBytes(200000, 4));
  WriteFileBytes(dir.File("fill.bin"), PatternBytes(30u << 20, 6));

  const std::vector<Step> steps = {
      // (40 MiB - 8192) / 64 KiB = 639 clusters, the root one of them.
      {{"partitions", disk},
       0,
       {"F:  extended    at   8004132864    40.0 MiB  64.0 KiB clusters  consistent, and its layout suits the medium; "
        "638 blocks free\n"}},
      {{"partitions", disk, "--json"}, 0, {"\"letter\": \"F\", \"holds\": \"extended\", \"offsetBytes\": 8004132864, "
                                           "\"sizeBytes\": 41943040, \"clusterBytes\": 65536"}},
      {{"mkdir", disk, "--partition", "F", "/games"}, 0, {"checked " + disk + " (F:): consistent"}},
      {{"put", disk, dir.File("big.bin"), "/games", "-p", "F"}, 0, {"checked " + disk + " (F:): consistent"}},
      {{"put", disk, dir.File("notes.txt"), "/", "-p", "f"}, 0, {"checked " + disk + " (F:): consistent"}},
      {{"ls", disk, "/", "-p", "F"}, 0, {"games/\nnotes.txt\n"}},
      {{"get", disk, "-p", "F", "/games/big.bin", dir.File("big.back")}, 0, {"got 1 file"}},
      {{"check", disk, "-p", "F"},
       0,
       {disk + " (F:): FATX", "65536 bytes: 128 sectors of 512 bytes, the PC-library convention",
        "layout    the medium's own table: root directory at byte 8192, after a table of 4096 bytes\n",
        "1 folder, 2 files; 7 blocks used (458752 bytes), 632 blocks free"}},
      {{"check", disk, "--repair", "-p", "F"}, 0, {disk + " (F:): nothing to repair"}},
      {{"rm", disk, "-p", "F", "/notes.txt"}, 0, {"removed"}},
      // 30 MiB fill 480 of its 64 KiB clusters (1920 of 16 KiB: more than F: has).
      {{"put", disk, dir.File("fill.bin"), "/", "-p", "F"}, 0, {"checked " + disk + " (F:): consistent"}},
      {{"check", disk, "-p", "F"}, 0, {"1 folder, 2 files; 486 blocks used"}},
  };
  RunSteps(steps);
  // The file came back through a chain of four clusters; read with another cluster size, its bytes
  // would not match.
  EXPECT_EQ(ReadFileBytes(dir.File("big.back")), PatternBytes(200000, 4));

  // 128 KiB clusters (256 sectors) are no partition's: nothing walked, and the check says why.
  const std::vector<std::uint8_t> bigger{0x00, 0x01, 0x00, 0x00};
  // The header's sectors-per-cluster field, at byte 8, is saved before it is overwritten.
  const std::vector<std::uint8_t> kept = ReadRange(disk, kRetailFOffset + 8, 4);
  WriteRange(disk, kRetailFOffset + 8, bigger);
  const CliRun odd = RunCli({"check", disk, "-p", "F"});
  EXPECT_EQ(odd.exitCode, 7) << odd.out << odd.err;
  EXPECT_TRUE(Contains(odd.out, "sectors per cluster is 256: not a partition layout, whose clusters are 16384, 32768 "
                                "or 65536 bytes"))
      << odd.out;
  // Put back so that F: can be mounted below.
  WriteRange(disk, kRetailFOffset + 8, kept);

  // A skip from here on loses only the mount: the steps and checks above have run by now.
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse: FUSE is not available here";
  fs::create_directories(dir.path() / "mnt");
  const CliRun mounted = RunCli({"mount", disk, dir.File("mnt"), "-p", "F", "--read-only"});
  if (mounted.exitCode != 0 && Contains(mounted.err, "fusermount")) GTEST_SKIP() << mounted.err;
  ASSERT_EQ(mounted.exitCode, 0) << mounted.out << mounted.err;
  // Read while mounted and compared after the unmount, so a mismatch does not leave the mount
  // behind.
  const std::vector<std::uint8_t> served = ReadFileBytes(dir.File("mnt/games/big.bin"));
  const CliRun unmounted = RunCli({"unmount", dir.File("mnt")});
  EXPECT_EQ(served, PatternBytes(200000, 4));
  EXPECT_EQ(unmounted.exitCode, 0) << unmounted.err;
}

}  // namespace
}  // namespace kallowen::testing
