/*
 * Checks the raw arguments for unknown options before CLI11 parses them, and rewords its errors.
 * The scan starts with the program's own options and moves to a command's once its name appears.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

namespace kallowen::cli {

std::optional<std::string> FirstUnknownOption(CLI::App& app, int argc, const char* const* argv) {
  CLI::App* command = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;  // operands only from here on
    if (arg.size() < 2 || arg[0] != '-') {
      if (command == &app) {
        const auto named = app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == arg; });
        if (!named.empty()) command = named.front();
      }
      continue;
    }
    // "--capacity=64", "--capacity 64", "-V"; short flags are single letters.
    const bool longName = arg[1] == '-';
    const std::size_t equals = arg.find('=');
    const std::string name = longName ? arg.substr(0, equals) : arg.substr(0, 2);
    const CLI::Option* option = command->get_option_no_throw(name);
    if (option == nullptr) return name;
    // A value in the next argument must be skipped, or one such as "-5" would be taken for an
    // option. "--capacity 64" skips one; "--capacity=64" carries its value and skips none.
    const bool valueFollows = option->get_expected_min() > 0 && (longName ? equals == std::string::npos : arg.size() == 2);
    if (valueFollows) ++i;
  }
  return std::nullopt;
}

std::string UsageErrorText(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (what.starts_with("A subcommand is required")) return "no command given: name one, as in kallowen-cli ls UNIT";
  return what;
}

}  // namespace kallowen::cli
