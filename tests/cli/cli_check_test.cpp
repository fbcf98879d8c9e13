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

constexpr std::uint64_t kMiB = 1 << 20;

// The sticks the cases run on, made once per test in its folder.
class CliCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> volume = StandardVolume().Bytes();
    WriteMedium(dir.File("good"), volume, GapSize(StickCapacity::Mb64), 64 * kMiB);
    WriteMedium(dir.File("unexpanded"), volume, 0, 64 * kMiB);
    FatxVolumeBuilder crossed = StandardVolume();
    crossed.SetEntry(crossed.ClustersOf("/saves/two.bin")[0], 11);  // readme.txt's second cluster
    crossed.SetEntry(crossed.ClustersOf("/saves/two.bin")[1], 0);
    WriteMedium(dir.File("crossed"), crossed.Bytes(), 0, 32 * kMiB);
    FatxVolumeBuilder named = StandardVolume();
    named.AddRawEntry("/saves", 7, "\"caf\xE9\"\x01", 0, 0, 0);
    WriteMedium(dir.File("named"), named.Bytes(), 0, 32 * kMiB);
    std::vector<std::uint8_t> noise(1 << 16);
    std::mt19937 random(3);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(random() | 1); });
    WriteFileBytes(dir.File("random"), noise);
    std::vector<std::uint8_t> head = volume;
    head.resize(5000);
    WriteFileBytes(dir.File("short"), head);
  }

  TempDir dir;
};

TEST_F(CliCheck, ExitCodesAndReportLines) {
  const struct {
    const char* name;
    int exitCode;
    std::vector<std::string> inOut;
    std::string inErr;
  } cases[] = {
      {"good", 0,
       {": FATX\n", "  header    volume id 0x4B414C57, 32 sectors per cluster, root directory at cluster 1\n",
        "  layout    64 MB: root directory at byte 12288, after a table of 8192 bytes\n",
        "  medium    67108864 bytes, which need a table of 8192 bytes: the 64 MB layout\n",
        "  contents  2 folders, 5 files; 11 clusters used (180224 bytes), 4084 free (66912256 bytes)\n",
        "  verdict   consistent, and its layout suits the medium\n"},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli({"check", dir.File(c.name)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& line : c.inOut) EXPECT_TRUE(Contains(run.out, line)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    EXPECT_EQ(run.out.rfind(dir.File(c.name), 0), c.inOut.empty() ? std::string::npos : 0u) << run.out;
  }
}

// jq (a Debian package the project installs) parses the output and answers
// the question the filter asks with its exit code.
bool JqSays(const std::string& json, const std::string& filter, const TempDir& dir) {
  WriteFileBytes(dir.File("out.json"), {json.begin(), json.end()});
  const std::string command = "jq -e '" + filter + "' '" + dir.File("out.json") + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CliCheck, JsonIsValidAndCarriesTheFindings) {
  if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  const struct {
    const char* name;
    int exitCode;
    std::string filter;
  } cases[] = {
      {"good", 0,
       ".fatx and .consistent and .suitsMedium and .layoutMegabytes == 64 and .neededMegabytes == 64 and "
       ".files == 5 and .folders == 2 and .freeClusters == 4084 and .problems == [] and .header.volumeId == 1262570583"},
      {"unexpanded", 7, ".consistent and (.suitsMedium | not) and .layoutMegabytes == 32 and .neededMegabytes == 64"},
      {"crossed", 7,
       "(.consistent | not) and .problems[0].kind == \"crossLinked\" and .problems[0].cluster == 11 and "
       ".problems[0].path == \"/saves/two.bin\" and .problems[0].otherPath == \"/readme.txt\""},
      {"named", 7, ".problems[0].kind == \"badName\" and .problems[0].path == \"/saves/\\\"caf\\u00e9\\\"\\u0001\""},
      {"short", 7, ".layoutMegabytes == null and .problems[0].kind == \"mediumTooShort\" and .problems[0].found == 5000"},
      {"random", 1, ". == {\"device\": \"" + dir.File("random") + "\", \"fatx\": false}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli({"check", "--json", dir.File(c.name)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(JqSays(run.out, c.filter, dir)) << run.out;
  }
}

TEST(CliCheckUsage, HelpNamesTheCommandAndItsExitCode) {
  const CliRun help = RunCli({"--help"});
  EXPECT_TRUE(Contains(help.out, "  check ")) << help.out;
  EXPECT_TRUE(Contains(help.out, "  7  check: FATX, but inconsistent or the wrong layout for this medium")) << help.out;
  const CliRun noDrive = RunCli({"check"});
  EXPECT_EQ(noDrive.exitCode, 2);
  EXPECT_TRUE(Contains(noDrive.err, "DRIVE")) << noDrive.err;
  const CliRun badLetter = RunCli({"check", "z"});
  EXPECT_EQ(badLetter.exitCode, 2);
  EXPECT_TRUE(Contains(badLetter.err, "no drive \"z\"")) << badLetter.err;
}

}  // namespace
}  // namespace kallowen::testing
