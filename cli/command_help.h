#pragma once

#include <string>
#include <vector>

#include "cli/exit_codes.h"

namespace CLI {
class App;
}

namespace kallowen::cli {

// What a command's --help shows under its options: a few examples and the exit
// codes that command can return (the whole table is in the top-level --help).
struct CommandHelp {
  const char* name;
  std::vector<const char*> examples;  // command lines after "kallowen-cli "
  std::vector<ExitCode> exitCodes;
};

// Every command's entry; a command registered without one has none.
const std::vector<CommandHelp>& CommandHelps();

// "Examples:" and "Exit codes:" for the command `name`, or "" without an entry.
std::string CommandFooter(const std::string& name);

// Gives each subcommand of `app` its footer.
void AddCommandFooters(CLI::App& app);

}  // namespace kallowen::cli
