// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli check, run as a program: exit codes, the report's lines, --json.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/capacity.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

// Builds a set of disk images in a folder of its own for each test, runs the program on them as a
// separate process and compares the exit code and output with tables of expected values. The
// fixture's file names are the keys: a case names a file and the loop passes that file to the
// command. The text report and the JSON are tested on largely the same images, so a change to an
// image usually touches both tables. The later tests build images for deep trees and for the check
// that ends a write; the last needs no image at all.
constexpr std::uint64_t kMiB = 1 << 20;

// The sticks the cases run on, made once per test in its folder.
class CliCheck : public ::testing::Test {
 protected:
  // Googletest runs this before each TEST_F, so a test may add or overwrite files without touching
  // another's. A medium renamed here must be renamed in both case tables and in the condition on
  // the contents line.
  void SetUp() override {
    // The expected counts of 2 folders, 5 files and 11 used blocks come from this standard
    // content, so adding a file to it changes the contents lines and the free counts below.
    const std::vector<std::uint8_t> volume = StandardVolume().Bytes();
    // The gap moves the root directory to where the larger table puts it. 64 MiB is 4096 clusters
    // of 16384 bytes, at 2 bytes each a table of 8192, so after the 4096 bytes in front of the
    // table the root starts at 12288.
    WriteMedium(dir.File("good"), volume, GapSize(StickCapacity::Mb64), 64 * kMiB);
    // The same volume with no gap keeps its root at byte 8192, the 32 MB layout, on a medium that
    // needs the 64 MB one. It is consistent but unsuitable, which must still give exit code 7.
    WriteMedium(dir.File("unexpanded"), volume, 0, 64 * kMiB);
    const auto unit = FatxConvention::MemoryUnit;
    // (8388608 - 8192) / 16384 is 511.5, so there are 511 whole clusters. The root takes one,
    // which leaves the 510 free blocks and the last cluster 511 that the cases expect.
    WriteMedium(dir.File("unit 8 MiB"), FatxVolumeBuilder(4096, unit).Bytes(), 0, 8 * kMiB);
    WriteMedium(dir.File("unit 256 MB"), StandardVolume(4096, unit).Bytes(), GapSize(StickCapacity::Mb256),
                256 * kMiB);
    // 1 GiB holds 65536 clusters, too many for 16-bit entries, so the table takes 4 bytes for
    // each: 262144 bytes. That puts the root at 4096 + 262144 = 266240, a layout with no size in
    // megabytes, hence the null values in the JSON case.
    WriteMedium(dir.File("unit 1 GiB"), FatxVolumeBuilder::ForMedium(1024 * kMiB, unit).Bytes(), 0, 1024 * kMiB);
    // The product is 4294967296, one more than 32 bits can hold; it stays whole because kMiB is a
    // 64-bit constant.
    WriteMedium(dir.File("unit 4 GiB"), FatxVolumeBuilder::ForMedium(4096 * kMiB, unit).Bytes(), 0, 4096 * kMiB);
    // Neither count gives a 16384-byte cluster under either sector size: 8 sectors are 32768 or
    // 4096 bytes, 1 sector is 4096 or 512. The check therefore cannot place the clusters and must
    // not walk the tree.
    for (const std::uint32_t sectors : {1u, 8u}) {
      std::vector<std::uint8_t> odd = volume;
      // Byte 8 of the header holds the sectors per cluster, little-endian. The patch goes into a
      // fresh copy in each round, so the rest of the volume stays as it was.
      PutLe32(odd, 8, sectors);
      WriteMedium(dir.File(std::to_string(sectors) + " sectors"), odd, 0, 32 * kMiB);
    }
    FatxVolumeBuilder remark = StandardVolume(4096, unit);
    // Cluster 600 becomes a chain of one that ends at once, and the entry below starts there with
    // a size of 0. The file thus holds 16384 bytes it does not need, which is a remark and not
    // damage, so the exit code stays 0.
    remark.SetEntry(600, 0xFFFF);
    remark.AddRawEntry("/saves", 9, "empty.sav", 0, 600, 0);
    WriteMedium(dir.File("remark"), remark.Bytes(), 0, 32 * kMiB);
    FatxVolumeBuilder crossed = StandardVolume();
    crossed.SetEntry(crossed.ClustersOf("/saves/two.bin")[0], 11);  // readme.txt's second cluster
    // The cluster that followed in two.bin's old chain is marked free. Left allocated, it would be
    // reached by nothing and count as a second problem, while the case expects exactly one.
    crossed.SetEntry(crossed.ClustersOf("/saves/two.bin")[1], 0);
    WriteMedium(dir.File("crossed"), crossed.Bytes(), 0, 32 * kMiB);
    FatxVolumeBuilder named = StandardVolume();
    // The number is the length byte of the name and must match the bytes given: quote, c, a, f,
    // 0xE9, quote and 0x01 make 7. The text report has to escape the last byte and the 0xE9, which
    // is not UTF-8 on its own.
    named.AddRawEntry("/saves", 7, "\"caf\xE9\"\x01", 0, 0, 0);
    named.AddRawEntry("/saves", 5, "\xC3\xA9\xE2\x82\xAC", 0, 0, 0);  // "é€" in UTF-8
    WriteMedium(dir.File("named"), named.Bytes(), 0, 32 * kMiB);
    std::vector<std::uint8_t> noise(1 << 16);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(3);
    // Setting the lowest bit makes every byte odd. F, T and X have even codes, so the FATX
    // signature cannot turn up by chance anywhere in the noise.
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(random() | 1); });
    WriteFileBytes(dir.File("random"), noise);
    std::vector<std::uint8_t> head = volume;
    // The cut falls 904 bytes into the table: the header is readable and says FATX, but the medium
    // ends before the 8192 bytes a volume needs. That makes it exit code 7, not the 1 of a medium
    // with no FATX.
    head.resize(5000);
    WriteFileBytes(dir.File("short"), head);
  }

  TempDir dir;
};

TEST_F(CliCheck, ExitCodesAndReportLines) {
  // Each string in inOut must appear somewhere in standard output; their order is not tested. An
  // empty inOut means that no report may be printed at all. The free counts follow from the
  // layout: for \"good\", (67108864 - 12288) / 16384 gives 4095 whole clusters, less 11 used
  // leaves 4084.
  const struct {
    std::string name;
    int exitCode;
    std::vector<std::string> inOut;
    std::string inErr;
  } cases[] = {
      {"good", 0,
       {": FATX\n", "  header    volume id 0x4B414C57, 32 sectors per cluster, root directory at cluster 1\n",
        "  clusters  16384 bytes: 32 sectors of 512 bytes, the PC-library convention\n",
        "  layout    64 MB: root directory at byte 12288, after a table of 8192 bytes\n",
        "  medium    67108864 bytes, which need a table of 8192 bytes: the 64 MB layout\n",
        "  contents  2 folders, 5 files; 11 blocks used (180224 bytes), 4084 blocks free (66912256 bytes)\n",
        "  verdict   consistent, and its layout suits the medium\n"},
       ""},
      {"unit 8 MiB", 0,
       {"  header    volume id 0x4B414C57, 4 sectors per cluster, root directory at cluster 1\n",
        "  clusters  16384 bytes: 4 sectors of 4096 bytes, the memory-unit convention\n",
        "  layout    32 MB: root directory at byte 8192, after a table of 4096 bytes\n",
        "  medium    8388608 bytes, which need a table of 4096 bytes: the 32 MB layout\n",
        "  contents  0 folders, 0 files; 1 block used (16384 bytes), 510 blocks free (8355840 bytes)\n",
        "  verdict   consistent, and its layout suits the medium\n"},
       ""},
      {"unit 256 MB", 0,
       {"  layout    256 MB: root directory at byte 36864, after a table of 32768 bytes\n",
        "  contents  2 folders, 5 files; 11 blocks used (180224 bytes), 16370 blocks free (268206080 bytes)\n",
        "  verdict   consistent, and its layout suits the medium\n"},
       ""},
      {"unit 1 GiB", 0,
       {"  layout    the medium's own table: root directory at byte 266240, after a table of "
        "262144 bytes (32-bit entries)\n",
        "  medium    1073741824 bytes, which need a table of 262144 bytes\n",
        "  contents  0 folders, 0 files; 1 block used (16384 bytes), 65518 blocks free (1073446912 bytes)\n",
        "  verdict   consistent, and its layout suits the medium\n"},
       ""},
      {"unit 4 GiB", 0,
       {"after a table of 1048576 bytes (32-bit entries)\n", "262078 blocks free (4293885952 bytes)\n",
        "  verdict   consistent, and its layout suits the medium\n"},
       ""},
      {"8 sectors", 7,
       {"  clusters  not a stick layout: clusters of 8 sectors are 32768 bytes in 4096-byte sectors, 4096 in "
        "512-byte sectors; a stick's are 16384\n",
        "  problem   sectors per cluster is 8: not a stick layout, whose clusters are 16384 bytes (4 sectors of "
        "4096 bytes, or 32 of 512); the tree is not walked\n",
        "  verdict   not a stick layout; the tree is not walked\n"},
       ""},
      {"1 sectors", 7, {"clusters of 1 sector are 4096 bytes in 4096-byte sectors, 512 in 512-byte sectors"}, ""},
      {"remark", 0,
       {"  remark    /saves/empty.sav: its chain has 1 cluster, its size needs 0; 16384 bytes held beyond its size\n",
        "  verdict   consistent, with 1 remark (16384 bytes held beyond what the files need), and its layout suits "
        "the medium\n"},
       ""},
      {"unexpanded", 7,
       {"  layout    32 MB: root directory at byte 8192",
        "  verdict   consistent; the 32 MB layout does not suit this medium: write the 64 MB layout instead\n"},
       ""},
      {"crossed", 7,
       {"  problem   /saves/two.bin: cluster 11 is also in the chain of /readme.txt\n",
        "  verdict   inconsistent (1 problem)\n"},
       ""},
      {"named", 7, {"  problem   /saves/\"caf\\xE9\"\\x01: not a sane name\n"}, ""},
      {"short", 7,
       {"  problem   the medium ends after 5000 bytes; a FATX volume needs at least 8192\n",
        "  verdict   inconsistent (1 problem)\n"},
       ""},
      {"random", 1, {": no FATX\n"}, ""},
      {"missing", 3, {}, "No such file or directory"},
  };
  // The checks are EXPECT and not ASSERT, so one failing case does not hide the ones after it; the
  // trace puts the case's name into each failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli({"check", dir.File(c.name)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& line : c.inOut) EXPECT_TRUE(Contains(run.out, line)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the report opens with the path and npos otherwise.
    EXPECT_EQ(run.out.rfind(dir.File(c.name), 0), c.inOut.empty() ? std::string::npos : 0u) << run.out;
    // The contents line needs a walked tree. It must be absent for the odd cluster sizes, the
    // short medium, the noise and the missing file, yet present for \"crossed\" and \"named\",
    // whose damage does not stop the walk.
    EXPECT_EQ(Contains(run.out, "  contents  "), c.name != "8 sectors" && c.name != "1 sectors" &&
                                                     c.name != "short" && c.exitCode != 1 && c.exitCode != 3);
  }
}

// A file the system makes up as it is read has no length to stand for a medium.
TEST_F(CliCheck, AFileWithoutALength) {
  const CliRun run = RunCli({"check", "/proc/self/status"});
  // The same code as for a missing file: the medium could not be read, which differs from exit
  // code 1, where it was read and holds no FATX.
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(Contains(run.err, "/proc/self/status: reports a length of 0 but has content")) << run.err;
  EXPECT_EQ(run.out, "");
}

// jq (a Debian package the project installs) parses the output and answers
// the question the filter asks with its exit code.
bool JqSays(const std::string& json, const std::string& filter, const TempDir& dir) {
  WriteFileBytes(dir.File("out.json"), {json.begin(), json.end()});
  // Single quotes keep the shell from touching the double quotes and backslashes of the filter, so
  // neither the filter nor the folder's path may contain a single quote. With -e, jq exits with 0
  // only if its last result is neither false nor null; output that does not parse gives another
  // code and so fails too.
  const std::string command = "jq -e '" + filter + "' '" + dir.File("out.json") + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code; WEXITSTATUS means something only once
  // WIFEXITED holds.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CliCheck, JsonIsValidAndCarriesTheFindings) {
  // The skip returns from the test before any case runs, so a machine without jq reports it as
  // skipped rather than failed.
  if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  std::filesystem::copy_file(dir.File("good"), dir.File("\xC3\xA9\xE2\x82\xAC.img"));  // "é€.img"
  // Most filters join their conditions with \"and\" into one result, since jq judges only the last
  // one. The noise case compares the whole object, so an extra key would fail it. The volume id is
  // the text report's 0x4B414C57 in decimal, 1262570583.
  const struct {
    std::string name;
    int exitCode;
    std::string filter;
  } cases[] = {
      {"good", 0,
       ".fatx and .consistent and .suitsMedium and .walked and .layoutMegabytes == 64 and .neededMegabytes == 64 and "
       ".files == 5 and .folders == 2 and .freeClusters == 4084 and .problems == [] and .header.volumeId == 1262570583 "
       "and .header.convention == \"pcLibrary\" and .header.clusterBytes == 16384 and .entryBytes == 2"},
      {"\xC3\xA9\xE2\x82\xAC.img", 0, ".device | endswith(\"/\u00e9\u20ac.img\")"},
      {"unit 8 MiB", 0,
       ".consistent and .header.convention == \"memoryUnit\" and .header.sectorsPerCluster == 4 and "
       ".freeClusters == 510 and .lastCluster == 511"},
      {"unit 1 GiB", 0,
       ".consistent and .suitsMedium and .layoutMegabytes == null and .neededMegabytes == null and "
       ".tableBytes == 262144 and .neededTableBytes == 262144 and .entryBytes == 4 and .freeClusters == 65518"},
      {"8 sectors", 7,
       "(.walked | not) and (.consistent | not) and .header.convention == null and .header.clusterBytes == 0 and "
       ".header.clusterBytesAsMemoryUnit == 32768 and .header.clusterBytesAsPcLibrary == 4096 and "
       ".problems[0].kind == \"notStickClusters\" and .problems[0].found == 8"},
      {"remark", 0,
       ".consistent and .damage == 0 and .remarks == 1 and .remarkBytes == 16384 and "
       ".problems[0].kind == \"chainTooLong\" and .problems[0].severity == \"remark\" and "
       ".problems[0].heldBytes == 16384 and .problems[0].path == \"/saves/empty.sav\""},
      {"unexpanded", 7, ".consistent and (.suitsMedium | not) and .layoutMegabytes == 32 and .neededMegabytes == 64"},
      {"crossed", 7,
       "(.consistent | not) and .damage == 1 and .problems[0].kind == \"crossLinked\" and "
       ".problems[0].severity == \"damage\" and .problems[0].cluster == 11 and "
       ".problems[0].path == \"/saves/two.bin\" and .problems[0].otherPath == \"/readme.txt\""},
      // A byte that is not UTF-8 becomes U+FFFD; UTF-8 passes through.
      {"named", 7,
       ".problems[0].kind == \"badName\" and .problems[0].path == \"/saves/\\\"caf\\ufffd\\\"\\u0001\" and "
       ".problems[1].path == \"/saves/\u00e9\u20ac\""},
      {"short", 7, "(.walked | not) and .problems[0].kind == \"mediumTooShort\" and .problems[0].found == 5000"},
      {"random", 1, ". == {\"device\": \"" + dir.File("random") + "\", \"fatx\": false}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli({"check", "--json", dir.File(c.name)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(JqSays(run.out, c.filter, dir)) << run.out;
  }
  // The device's UTF-8 name is written as it is, not byte by byte.
  EXPECT_TRUE(Contains(RunCli({"check", "--json", dir.File("\xC3\xA9\xE2\x82\xAC.img")}).out,
                       "\xC3\xA9\xE2\x82\xAC.img\""));
}

// 2000 nested folders, a hundred faults at the bottom: the report keeps its
// findings limit and shortens the paths, so it stays small.
TEST_F(CliCheck, DeepTreesGiveShortReports) {
  FatxVolumeBuilder deep(8192);
  std::string path;
  // Each round adds one level below the last, so the parent is always there. The final path is
  // 4000 bytes long.
  for (int depth = 0; depth < 2000; ++depth) {
    path += "/d";
    deep.AddFolder(path);
  }
  for (int i = 0; i < 100; ++i) {  // names of their own: two alike would be findings of another kind
    const std::string name = "a:" + std::to_string(i);
    deep.AddRawEntry(path, static_cast<std::uint8_t>(name.size()), name, 0, 0, 0);
  }
  WriteMedium(dir.File("deep"), deep.Bytes(), 0, 64 * kMiB);
  const CliRun json = RunCli({"check", "--json", dir.File("deep")});
  EXPECT_EQ(json.exitCode, 7);
  // 100 findings less the 36 not listed leaves 64. With full paths of 4000 bytes those alone would
  // take 256000 bytes, so this limit fails if the paths are no longer shortened.
  EXPECT_LT(json.out.size(), 100000u);
  EXPECT_TRUE(Contains(json.out, "\"problemsNotListed\": 36,")) << json.out.substr(0, 2000);
  EXPECT_TRUE(Contains(json.out, "\"path\": \"/d/.../d/d/")) << json.out.substr(0, 2000);
  // The shortened path must keep its end, the part that names the faulty entry; the line above
  // tests that it keeps its start.
  EXPECT_TRUE(Contains(json.out, "/d/a:0\", \"otherPath\"")) << json.out.substr(0, 2000);
  const CliRun text = RunCli({"check", dir.File("deep")});
  EXPECT_LT(text.out.size(), 50000u);
  EXPECT_TRUE(Contains(text.out, "  problem   ... and 36 more\n")) << text.out.substr(0, 2000);
}

// write --verify ends with the check: a remark passes, damage or a forced
// layout that does not suit the stick fails.
TEST_F(CliCheck, WriteVerifyFailsOnlyOnDamageOrAnUnsuitableLayout) {
  FatxVolumeBuilder faulty;  // a fresh 32 MB volume whose one root entry has a bad name
  faulty.AddRawEntry("/", 3, "a:b", 0, 0, 0);
  WriteFileBytes(dir.File("faulty.img"), faulty.Bytes());
  FatxVolumeBuilder remark = StandardVolume();
  remark.SetEntry(600, 0xFFFF);
  remark.AddRawEntry("/", 9, "empty.sav", 0, 600, 0);
  WriteFileBytes(dir.File("remark.img"), remark.Bytes());
  // The 256 MB layout's root begins at byte 36864. Counted from the 64 MB root at 12288 that is
  // 1.5 clusters on, so halfway through cluster 2, while a fresh volume uses only cluster 1. The
  // 128 MB root at 20480 falls inside cluster 1.
  const struct {
    std::string image, capacity;
    int exitCode;
    std::string inOut;
  } cases[] = {
      {"remark.img", "64", 0, "  verdict   consistent, with 1 remark"},
      {"faulty.img", "64", 7, "  verdict   inconsistent (1 problem)\n"},
      // The 256 MB layout's root lies in a free cluster of the stick's own
      // 64 MB reading, which reads clean: that reading stands, as it does over
      // old bytes in a reused stick's free clusters.
      {"faulty.img", "256", 0, "  layout    64 MB: root directory at byte 12288"},
      {"remark.img", "128", 7, "  layout    128 MB: root directory at byte 20480"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image + " in the " + c.capacity + " MB layout");
    // The stick is made anew in each round: what the check finds depends on the bytes that were
    // there before the write, so a case must not see the one before it.
    MakeDeviceFile(dir.File("stick"), 64 * kMiB, FatxImage(8192));
    const CliRun run =
        RunCli({"write", dir.File(c.image), dir.File("stick"), "--capacity", c.capacity, "--force", "--yes", "--verify"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.inOut)) << run.out;
  }
}

// Plain TEST, so the fixture's media are not built. Googletest does not allow TEST and TEST_F
// under one suite name, hence a name of its own.
TEST(CliCheckUsage, HelpNamesTheCommandAndItsExitCode) {
  const CliRun help = RunCli({"--help"});
  EXPECT_TRUE(Contains(help.out, "  check ")) << help.out;
  EXPECT_TRUE(Contains(help.out, "  7  check: FATX, but inconsistent or the wrong layout for this medium")) << help.out;
  const CliRun noDrive = RunCli({"check"});
  EXPECT_EQ(noDrive.exitCode, 2);
  EXPECT_TRUE(Contains(noDrive.err, "DRIVE")) << noDrive.err;
  // A single letter is taken as a drive and not as a file called z, so it ends as a usage error
  // with 2 and not with the 3 of a missing file.
  const CliRun badLetter = RunCli({"check", "z"});
  EXPECT_EQ(badLetter.exitCode, 2);
  EXPECT_TRUE(Contains(badLetter.err, "no drive \"z\"")) << badLetter.err;
}

}  // namespace
}  // namespace kallowen::testing
