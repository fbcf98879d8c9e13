#pragma once

#include <string>
#include <vector>

namespace kallowen::testing {

struct CliRun {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;    // standard output; in a terminal, everything the terminal showed
  std::string err;
};

// Runs the built kallowen-cli with `args`; `input` is its standard input (a pipe).
CliRun RunCli(const std::vector<std::string>& args, const std::string& input = {});

// Runs it on a pseudo-terminal, as a person at a shell would, typing `typed`.
CliRun RunCliInTerminal(const std::vector<std::string>& args, const std::string& typed);

}  // namespace kallowen::testing
