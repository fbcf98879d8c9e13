#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace kallowen::cli {

// The first option on the command line that neither the program nor the
// command named before it knows ("--capcity"), looked for before parsing: the
// parser would report a required option as missing first.
std::optional<std::string> FirstUnknownOption(CLI::App& app, int argc, const char* const* argv);

}  // namespace kallowen::cli
