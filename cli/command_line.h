#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
class ParseError;
}

namespace kallowen::cli {

// The first option on the command line that neither the program nor the
// command named before it knows ("--capcity"), looked for before parsing: the
// parser would report a required option as missing first.
std::optional<std::string> FirstUnknownOption(CLI::App& app, int argc, const char* const* argv);

// The parser's complaint in the program's own words where it has them.
std::string UsageErrorText(const CLI::ParseError& error);

}  // namespace kallowen::cli
