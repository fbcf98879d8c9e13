/*
 * Scans the command line for a request that text alone can answer, prints that text and hands back
 * an exit code. An empty result tells the caller to go on and create the application.
 */
#include "ui/qt/program_options.h"

#include <cstdio>
#include <string_view>

#ifndef KALLOWEN_VERSION
// Must stay a string literal, because the version line joins it to its prefix at compile time.
#define KALLOWEN_VERSION "unknown"
#endif

namespace kallowen::ui {
namespace {

constexpr const char* kHelp =
    "Usage: kallowen [Qt options]\n"
    "The window of Kallowen, for the FATX memory unit on a USB stick or in an image\n"
    "file. Its saves window shows the games and saves a memory unit holds, imports\n"
    "and exports saves as ZIP archives (or folders), deletes them, formats a blank\n"
    "memory unit and shows the volume check's verdict. Its main window tells whether\n"
    "the chosen drive carries FATX and shows its geometry, and expands a 32 MB image\n"
    "for a 32, 64, 128 or 256 MB stick, as an image file or straight onto the stick.\n"
    "A disclaimer must be agreed to first.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help and exit\n"
    "  -V, --version  Show the version and exit\n"
    "\n"
    "Qt's own options are accepted too, e.g. -platform offscreen.\n"
    "As a user, sticks are opened through the system's disk service (UDisks2) where\n"
    "polkit allows it; as root, directly. kallowen-cli does the same on the command\n"
    "line, and also lists, copies and removes files and checks and repairs a unit.\n";

}  // namespace

std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv) {
  // Starts at 1 to skip the program name. The first match wins: "-V -h" prints only the version.
  // Arguments are compared whole, so "-hV" matches neither.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "-V" || arg == "--version") {
      std::puts("kallowen " KALLOWEN_VERSION);
      return 0;
    }
  }
  // Not the same as 0: main tests whether a value is present, so an answered 0 still exits.
  return std::nullopt;
}

}  // namespace kallowen::ui
