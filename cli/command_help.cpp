/*
 * Keeps one table of the program's commands, each with example command lines and the exit codes it
 * can return, and turns a row into the text shown below that command's help. AddCommandFooters
 * goes through the subcommands of the CLI11 application, and CommandFooter looks up each by name
 * and lays out its row. The subcommands must therefore be registered before AddCommandFooters
 * runs; one added later gets no footer from it.
 */
#include "cli/command_help.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kallowen::cli {
namespace {

// Counts the whole line with its indent but without the line break.
constexpr std::size_t kHelpWidth = 79;

// The exit-code table's rows in a word or two, for one line per command.
const char* ShortMeaning(ExitCode code) {
  // Must be kept in step with the ExitCode enumeration: a code without a case here gets the empty
  // string, and its footer shows the bare number.
  switch (code) {
    case kExitOk: return "done";
    case kExitNotFatx: return "not FATX";
    case kExitUsage: return "usage";
    case kExitCannotRead: return "cannot read";
    case kExitCannotWrite: return "cannot write";
    case kExitRefused: return "refused";
    case kExitVerifyFailed: return "read-back differs";
    case kExitCheckFailed: return "inconsistent volume";
    case kExitNotOnVolume: return "not possible on the volume";
  }
  return "";
}

}  // namespace

// Every command may also fail on its command line (2) and on writing its
// standard output (4).
const std::vector<CommandHelp>& CommandHelps() {
  // Built on the first call and shared by all later ones, so references into it stay valid for the
  // rest of the run. The name in a row must equal the subcommand's name exactly, because that is
  // the lookup key. Examples leave out the program's name, which CommandFooter puts in front, and
  // exit codes are printed in the order listed here.
  static const std::vector<CommandHelp> helps{
      {"drives", {"drives", "drives --json"}, {kExitOk, kExitUsage, kExitCannotWrite}},
      {"probe",
       {"probe f", "probe /dev/sdb", "probe stick.img"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite}},
      {"geometry", {"geometry f:", "geometry /dev/sdb"}, {kExitOk, kExitUsage, kExitCannotRead, kExitCannotWrite}},
      {"convert",
       {"convert stick32.img stick64.img --capacity 64", "convert stick32.img stick256.img --capacity 256MB"},
       {kExitOk, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused}},
      {"write",
       {"write stick32.img f --capacity auto --verify", "write stick32.img /dev/sdb --capacity 128 --yes"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitVerifyFailed,
        kExitCheckFailed}},
      {"dump",
       {"dump f head.img", "dump /dev/sdb first-mib.img --bytes 1M"},
       {kExitOk, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused}},
      {"check",
       {"check f", "check /dev/sdb --json", "check unit.img --repair", "check xbox_hdd.img -p C"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed}},
      {"partitions",
       {"partitions xbox_hdd.img", "partitions /dev/sdc --json"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite}},
      {"format",
       {"format unit.img --size 8M", "format f --yes", "format xbox_hdd.img --partition X",
        "format new_hdd.img --hard-disk"},
       {kExitOk, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed}},
      {"ls",
       {"ls f", "ls unit.img 4d530004 -l", "ls f --json", "ls xbox_hdd.img", "ls xbox_hdd.img -p X /"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitNotOnVolume}},
      {"get",
       {"get f 4d530004/SaveMeta.xbx meta.xbx", "get unit.img 4d530004 backup/"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitNotOnVolume}},
      {"put",
       {"put unit.img notes.txt /", "put f saves/4d530004 / --yes"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed,
        kExitNotOnVolume}},
      {"mkdir",
       {"mkdir unit.img 4d530004", "mkdir f 4d530004/save1 -p --yes"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed,
        kExitNotOnVolume}},
      {"rm",
       {"rm unit.img notes.txt", "rm f 4d530004 -r --yes"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed,
        kExitNotOnVolume}},
      {"mv",
       {"mv unit.img notes.txt 4d530004/", "mv f 4d530004/save.dat 4d530004/SAVE.DAT"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed,
        kExitNotOnVolume}},
      {"mount",
       {"mount unit.img /mnt/unit", "mount f ~/unit --read-only", "mount /dev/sdb ~/unit --foreground"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed}},
      {"unmount", {"unmount /mnt/unit"}, {kExitOk, kExitUsage, kExitCannotWrite}},
      {"import",
       {"import unit.img saves.zip", "import f saves/ --replace --yes"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed,
        kExitNotOnVolume}},
      {"copy",
       {"copy xbox_hdd.img unit.img", "copy f xbox_hdd.img \"Sarnvik Racing/Lap record\" --replace"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitCheckFailed,
        kExitNotOnVolume}},
      {"export",
       {"export f all-saves.zip", "export unit.img 4d530004 game.zip", "export unit.img 4d530004/save1 save.zip"},
       {kExitOk, kExitNotFatx, kExitUsage, kExitCannotRead, kExitCannotWrite, kExitRefused, kExitNotOnVolume}},
  };
  return helps;
}

std::string CommandFooter(const std::string& name) {
  const auto& helps = CommandHelps();
  // `name` is a std::string, so this compares the text and not pointers.
  const auto help = std::find_if(helps.begin(), helps.end(), [&](const CommandHelp& h) { return name == h.name; });
  // A command without a row gets an empty footer and not an error.
  if (help == helps.end()) return {};
  std::string footer = "Examples:\n";
  for (const char* example : help->examples) footer += std::string("  kallowen-cli ") + example + "\n";
  footer += "\nExit codes (kallowen-cli --help explains each):\n";
  // This single space plus the one put before each item makes the two-space indent of every line.
  std::string line = " ";
  for (std::size_t i = 0; i < help->exitCodes.size(); ++i) {
    const ExitCode code = help->exitCodes[i];
    // The comma is part of the item, so a wrapped line ends with it and the next one never starts
    // with it. The last code gets none.
    const std::string item = std::to_string(static_cast<int>(code)) + " " + ShortMeaning(code) +
                             (i + 1 < help->exitCodes.size() ? "," : "");
    // The 1 is the space that will join the item to the line. At the start the line has 1
    // character and "0 done," has 7, which makes 9 and fits; a line of exactly 79 is still kept
    // whole. Wrapping happens between items only, so a number is not parted from its meaning.
    if (line.size() + 1 + item.size() > kHelpWidth) {
      footer += line + "\n";
      line = " ";
    }
    line += " " + item;
  }
  // The loop writes out a line only when the next item does not fit, so the last one is still
  // pending and is added here.
  return footer + line + "\n";
}

void AddCommandFooters(CLI::App& app) {
  // The empty filter matters: with it CLI11 returns every registered subcommand, while
  // get_subcommands() without an argument returns only those found on a parsed command line. Only
  // direct subcommands of `app` are visited, not any nested below them.
  for (CLI::App* command : app.get_subcommands({})) command->footer(CommandFooter(command->get_name()));
}

}  // namespace kallowen::cli
