/*
 * Runs the program with command lines that end in help, a version or a usage error, and checks the
 * exit code and what lands on standard output and standard error. The first test goes through a
 * table of argument lists, and the other two read the help texts. The list of commands is taken
 * from the program's own --help, so a command added there is tested without a change here. No test
 * depends on another or leaves anything for it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"

namespace kallowen::testing {
namespace {

// The test creates no in.img, so those rows have to be refused on their arguments alone. The sizes
// sit at the edges of the range: 8191 is one below the least count, 4K is 4096 and so below it
// too, and 2G is 2147483648, the same value as the row in plain digits.
TEST(CliUsage, HelpVersionAndBadCommandLines) {
  const struct {
    // Without the program's name: the empty list is the program run with nothing after it.
    std::vector<std::string> args;
    int exitCode;
    // A part of the output, not the whole, so the wording around it can change freely.
    std::string inOut;
    std::string inErr;
  } cases[] = {
      {{"--help"}, 0, "Exit codes:", ""},
      {{"write", "--help"}, 0, "--verify", ""},
      {{"--version"}, 0, "kallowen-cli ", ""},
      {{"-V"}, 0, "kallowen-cli ", ""},
      {{}, 2, "", "no command given: name one"},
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
      // An option nobody knows is named as such, before any that is missing.
      {{"convert", "in.img", "out.img", "--capcity", "64"}, 2, "", "unknown option --capcity"},
      {{"write", "in.img", "/dev/null", "--capacity", "64", "--verfy"}, 2, "", "unknown option --verfy"},
      {{"dump", "/dev/null", "out", "--bytes=1M", "-x"}, 2, "", "unknown option -x"},
      {{"--capacity", "64", "convert"}, 2, "", "unknown option --capacity"},  // the command's, not the program's
      {{"--frobnicate"}, 2, "", "unknown option --frobnicate"},
      // Units: megabytes for a capacity, K, M and G (in 1024s) for bytes.
      {{"convert", "in.img", "out.img", "--capacity", "64GB"}, 2, "", "no stick of 64GB: use"},
      {{"convert", "in.img", "out.img", "--capacity", "48MB"}, 2, "", "no stick of 48MB: use"},
      {{"convert", "in.img", "out.img", "--capacity", "MB"}, 2, "", "no stick of MB: use"},
      {{"dump", "/dev/null", "out", "--bytes", "4K"}, 2, "", "4K is not a byte count from 8192"},
      {{"dump", "/dev/null", "out", "--bytes", "2G"}, 2, "", "2G is not a byte count"},  // 2 GiB: no working image
      {{"dump", "/dev/null", "out", "--bytes", "1.5M"}, 2, "", "1.5M"},
      {{"dump", "/dev/null", "out", "--bytes", "1MM"}, 2, "", "1MM"},
      {{"dump", "/dev/null", "out", "--bytes", "99999999999999999999"}, 2, "", "99999999999999999999"},
      {{"dump", "/dev/null", "out", "--bytes", "-8192"}, 2, "", ""},
      {{"probe", "z"}, 2, "", "no drive \"z\""},
      {{"geometry", "Z:"}, 2, "", "no drive \"Z:\""},
  };
  for (const auto& c : cases) {
    std::string label;
    // Rows have no name of their own, so the joined arguments tell which one failed.
    for (const auto& arg : c.args) label += arg + " ";
    SCOPED_TRACE(label);
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.inOut)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    if (c.exitCode != 0) {
      // One line, named as ours.
      EXPECT_EQ(run.err.rfind("kallowen-cli: ", 0), 0u) << run.err;
      // The first newline must also be the last character. With no output at all both sides wrap
      // to the same value, so it is the prefix check above that catches a silent failure.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

TEST(CliUsage, HelpShowsTheWholeExitCodeTable) {
  const CliRun run = RunCli({"--help"});
  // The spaces on both sides keep a digit inside other text from counting as a table row.
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "  5  ", "  6  "}) {
    EXPECT_TRUE(Contains(run.out, code)) << code;
  }
}

// Each command's --help: its own options, examples of it, and the exit codes it
// can return in one line; the whole table only in the program's --help.
TEST(CliUsage, EachCommandsHelpShowsItsOptionsExamplesAndExitCodes) {
  const CliRun top = RunCli({"--help"});
  const std::size_t list = top.out.find("Subcommands:\n");
  ASSERT_NE(list, std::string::npos) << top.out;
  std::vector<std::string> commands;
  // 13 is the length of the heading with its newline, so reading starts at the first command.
  std::istringstream lines(top.out.substr(list + 13));
  // The list ends at the first line not indented by two spaces, such as a blank one.
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    // The name runs from column 2 to the next space: in "  dump  ..." that space is at 6, which
    // gives 4 characters.
    commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // Without this, a list that failed to parse would leave the loop below nothing to check, and the
  // test would pass.
  ASSERT_GE(commands.size(), 7u) << top.out;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const CliRun run = RunCli({command, "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.out, "Usage: kallowen-cli " + command)) << run.out;
    EXPECT_TRUE(Contains(run.out, "Examples:\n  kallowen-cli " + command)) << run.out;
    EXPECT_TRUE(Contains(run.out, "Exit codes (kallowen-cli --help explains each):\n  0 done, ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "2 usage")) << run.out;
    // The colon matters: the command's own line has a bracket after "Exit codes", so only the
    // heading of the program's table would match.
    EXPECT_FALSE(Contains(run.out, "Exit codes:")) << run.out;
    EXPECT_FALSE(Contains(run.out, "refused for safety")) << run.out;
  }
  EXPECT_TRUE(Contains(RunCli({"dump", "--help"}).out, "--bytes SIZE")) << "dump's own option";
  EXPECT_TRUE(Contains(RunCli({"write", "--help"}).out, "6 read-back differs, 7 inconsistent volume"));
}

}  // namespace
}  // namespace kallowen::testing
