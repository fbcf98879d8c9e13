// SPDX-License-Identifier: GPL-3.0-or-later
// The exit-code table is kept once, in cli/exit_codes.h; --help and the
// command line's page (docs/command-line.md) show it, and must say the same.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/exit_codes.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"

namespace kallowen::testing {
namespace {

using cli::kExitCodeMeanings;

// The rows "| code | meaning |" of the page's table under "## Exit codes".
std::vector<std::pair<std::string, std::string>> DocumentedExitCodeRows() {
  std::ifstream page(KALLOWEN_COMMAND_LINE_DOC);
  std::vector<std::pair<std::string, std::string>> rows;
  bool inSection = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("#", 0) == 0) inSection = line == "## Exit codes";
    if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| Code", 0) == 0) continue;
    const std::size_t bar = line.find(" | ");
    rows.emplace_back(line.substr(2, bar - 2), line.substr(bar + 3, line.size() - bar - 5));
  }
  return rows;
}

// Words only: the help wraps lines and shows code spans as plain words.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string words;
  for (std::string word; in >> word;) {
    std::erase(word, '`');
    words += (words.empty() ? "" : " ") + word;
  }
  return words;
}

TEST(CliExitCodes, TheDocsShowTheTableTheProgramUses) {
  const auto rows = DocumentedExitCodeRows();
  ASSERT_FALSE(rows.empty()) << "no table under \"## Exit codes\" in " << KALLOWEN_COMMAND_LINE_DOC;
  ASSERT_EQ(rows.size(), kExitCodeMeanings.size()) << "rows in the page's table";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, std::to_string(static_cast<int>(kExitCodeMeanings[i].code)));
    EXPECT_EQ(rows[i].second, kExitCodeMeanings[i].meaning);
  }
}

TEST(CliExitCodes, HelpShowsEveryRow) {
  const CliRun run = RunCli({"--help"});
  ASSERT_EQ(run.exitCode, 0);
  const std::string help = Words(run.out);
  for (const auto& row : kExitCodeMeanings) {
    EXPECT_TRUE(Contains(help, std::to_string(static_cast<int>(row.code)) + " " + Words(row.meaning)))
        << row.meaning << "\nin:\n" << run.out;
  }
}

}  // namespace
}  // namespace kallowen::testing
