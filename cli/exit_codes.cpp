/*
 * Builds the exit code part of the help text from the shared table, wrapping each meaning at
 * spaces and indenting the continuation lines.
 */
#include "cli/exit_codes.h"

#include <sstream>

namespace kallowen::cli {
namespace {

constexpr std::size_t kHelpWidth = 79;
constexpr const char* kIndent = "     ";  // under the text, past "  0  "

}  // namespace

std::string ExitCodeHelp() {
  std::string help = "Exit codes:\n";
  for (const ExitCodeMeaning& row : kExitCodeMeanings) {
    std::string meaning;
    for (const char* c = row.meaning; *c != '\0'; ++c) {
      if (*c != '`') meaning += *c;  // the docs' code spans read as plain words here
    }
    std::string line = "  " + std::to_string(static_cast<int>(row.code)) + "  ";
    std::istringstream words(meaning);
    bool lineEmpty = true;
    for (std::string word; words >> word;) {
      // The 1 counts the joining space. A word too long for any line still goes out whole, because
      // an empty line is never broken.
      if (!lineEmpty && line.size() + 1 + word.size() > kHelpWidth) {
        help += line + "\n";
        line = kIndent;
        lineEmpty = true;
      }
      line += (lineEmpty ? "" : " ") + word;
      lineEmpty = false;
    }
    help += line + "\n";
  }
  return help;
}

}  // namespace kallowen::cli
