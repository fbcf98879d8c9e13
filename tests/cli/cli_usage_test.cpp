#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"

namespace kallowen::testing {
namespace {

TEST(CliUsage, HelpVersionAndBadCommandLines) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut;
    std::string inErr;
  } cases[] = {
      {{"--help"}, 0, "Exit codes:", ""},
      {{"write", "--help"}, 0, "--verify", ""},
      {{"--version"}, 0, "kallowen-cli ", ""},
      {{}, 2, "", "subcommand is required"},
      {{"frobnicate"}, 2, "", "frobnicate"},
      {{"probe"}, 2, "", "DRIVE"},
      {{"convert", "in.img"}, 2, "", "OUT"},
      {{"convert", "in.img", "out.img"}, 2, "", "--capacity"},
      {{"convert", "in.img", "out.img", "--capacity", "48"}, 2, "", "48"},
      {{"write", "in.img", "/dev/null", "--capacity", "300"}, 2, "", "300"},
      // Only the table's own names: CLI11 would read these as 64.
      {{"convert", "in.img", "out.img", "--capacity", "0x40"}, 2, "", "no stick of 0x40 MB: use 32, 64, 128 or 256"},
      {{"write", "in.img", "/dev/null", "--capacity", "064"}, 2, "", "use 32, 64, 128, 256 or auto"},
      {{"convert", "in.img", "out.img", "--capacity", "auto"}, 2, "", "auto"},
      {{"dump", "/dev/null", "out", "--bytes", "100"}, 2, "", "100"},
      {{"dump", "/dev/null", "out", "--bytes", "lots"}, 2, "", "lots"},
      {{"dump", "/dev/null", "out", "--bytes", "8191"}, 2, "", "8191"},  // less than a head
      {{"dump", "/dev/null", "out", "--bytes", "2147483648"}, 2, "", "2147483648"},  // 2 GiB: no working image
      {{"probe", "z"}, 2, "", "no drive \"z\""},
      {{"geometry", "Z:"}, 2, "", "no drive \"Z:\""},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& arg : c.args) label += arg + " ";
    SCOPED_TRACE(label);
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.inOut)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    if (c.exitCode != 0) {
      // One line, named as ours.
      EXPECT_EQ(run.err.rfind("kallowen-cli: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

TEST(CliUsage, HelpShowsTheWholeExitCodeTable) {
  const CliRun run = RunCli({"--help"});
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "  5  ", "  6  "}) {
    EXPECT_TRUE(Contains(run.out, code)) << code;
  }
}

}  // namespace
}  // namespace kallowen::testing
