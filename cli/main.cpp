// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli: the window's engine for scripts and remote shells.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/command_help.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/contents_commands.h"
#include "cli/contents_volume.h"
#include "cli/saves_commands.h"
#include "cli/device_access.h"
#include "cli/exit_codes.h"
#include "cli/failure_text.h"
#include "cli/size_argument.h"
#include "cli/terminal.h"
#include "core/interrupt_cleanup.h"
#include "core/capacity.h"
#include "core/working_image.h"
#include "volume/drive_ops.h"

#ifndef KALLOWEN_VERSION
// Turns one command line into one run of the engine and an exit code. `main` prepares the process,
// refuses arguments that cannot be read as meant, and hands the rest to `Main`. `Main` declares
// the subcommands with options bound to its own variables, lets the parser fill those, passes the
// settings that hold for the whole process, then calls the one `Run...` function whose subcommand
// was named. The contents and saves commands register their own options and are asked last whether
// one of theirs was named.
#define KALLOWEN_VERSION "unknown"
#endif

namespace {

using namespace kallowen::cli;
using kallowen::AccessContext;
using kallowen::StickCapacity;

constexpr const char* kDriveHelp =
    "A letter from `drives` (f or f:) or a device path; a regular file stands in for a device";

// --capacity straight to a StickCapacity, from the engine's table: "64" is the
// 64 MB stick, with or without its unit ("64MB", "64M", "64MiB"), and nothing
// else names it ("0x40", "064"). With `withAuto`,
// "auto" leaves the option's std::optional empty: the capacity that suits the drive.
CLI::Validator CapacityTransform(bool withAuto) {
  // The names come from the engine's table, so a size added there is accepted and shown in the
  // messages without a change here.
  std::vector<std::string> names;
  for (const StickCapacity capacity : kallowen::kStickCapacities) {
    names.push_back(std::to_string(kallowen::Megabytes(capacity)));
  }
  if (withAuto) names.emplace_back("auto");
  std::string choices;  // "32, 64, 128 or 256"
  // Joins with commas and puts "or" before the last name; with "auto" added, sizes 32, 64, 128 and
  // 256 read "32, 64, 128, 256 or auto".
  for (std::size_t i = 0; i < names.size(); ++i) {
    choices += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  // Captured by value: the validator runs during the parse, long after these locals are gone.
  return CLI::Validator(
      [names, choices](std::string& input) -> std::string {
        const std::optional<std::string> megabytes = WithoutMegabyteUnit(input);
        // Compared as text, not as a number, which is why "064" does not match "64".
        if (!megabytes || std::find(names.begin(), names.end(), *megabytes) == names.end()) {
          // Avoids a doubled unit in the message: "48" is reported as "48 MB", while "48GB" is
          // repeated as typed. The empty test comes first because `back()` on an empty string is
          // undefined.
          const bool unitGiven = !input.empty() && std::string_view("BbKkMmGg").find(input.back()) != std::string_view::npos;
          return "no stick of " + input + (unitGiven ? "" : " MB") + ": use " + choices;
        }
        // CLI11 converts what the transform leaves in `input`, so the unit has to be gone by then:
        // "64MB" becomes "64". "auto" gets this far only when it was added to the names.
        input = *megabytes == "auto" ? "" : *megabytes;
        // An empty string tells CLI11 that the value is accepted; any other text is the error.
        return {};
      },
      CLI::detail::join(names, "|"));
}

// --bytes as a count with an optional unit ("1M"), within [least, most].
CLI::Validator ByteCountTransform(std::uint64_t least, std::uint64_t most) {
  return CLI::Validator(
      [least, most](std::string& input) -> std::string {
        const std::optional<std::uint64_t> bytes = ParseSize(input);
        // Both limits are themselves allowed, and text that does not parse gets the same message
        // as a number out of range.
        if (!bytes || *bytes < least || *bytes > most) {
          return input + " is not a byte count from " + std::to_string(least) + " to " + std::to_string(most) +
                 " (units K, M, G count in 1024s: 1M is 1048576)";
        }
        // Rewritten as plain digits for CLI11's conversion to an integer: "1M" becomes "1048576".
        input = std::to_string(*bytes);
        return {};
      },
      "");
}

// The options keep references to the variables declared here, so those must stay in scope until
// the chosen command has run. It returns an int because `app.exit` does.
int Main(int argc, char** argv) {
  CLI::App app{"Manages FATX memory units on USB sticks and image files: format, ls, get, put, mkdir, rm, mv, "
               "check --repair, import and export saves as ZIP; expands 32 MB images and writes them onto sticks.",
               "kallowen-cli"};
  app.set_version_flag("-V,--version", "kallowen-cli " KALLOWEN_VERSION);
  // Exactly one subcommand per run. The variables shared between commands below and the chain of
  // tests at the end both rely on this.
  app.require_subcommand(1, 1);
  app.footer(ExitCodeHelp());

  // Shared by `drives`, `check` and `partitions`; only one of them can be named in a run.
  bool json = false;
  CLI::App* drives = app.add_subcommand("drives", "List the drives as the window does, with their FATX state");
  drives->add_flag("--json", json, "One JSON array for scripts");

  std::string drive;
  CLI::App* probe = app.add_subcommand("probe", "Tell whether DRIVE starts with \"FATX\" (exit 0) or not (exit 1)");
  probe->add_option("DRIVE", drive, kDriveHelp)->required();

  CLI::App* geometry = app.add_subcommand("geometry", "Show the five geometry lines of DRIVE");
  geometry->add_option("DRIVE", drive, kDriveHelp)->required();

  std::string image;
  std::string out;
  // The starting value never reaches RunConvert, since `--capacity` is required for `convert`.
  StickCapacity capacity = StickCapacity::Mb32;
  CLI::App* convert = app.add_subcommand("convert", "Write IMAGE to the file OUT in the expanded layout");
  convert->add_option("IMAGE", image, "The 32 MB image")->required();
  convert->add_option("OUT", out, "The image file to create or replace")->required();
  convert->add_option("--capacity", capacity, "Stick size in MB")
      ->required()
      ->type_name("MB")
      ->transform(CapacityTransform(false));

  WriteOptions write;
  CLI::App* writeCommand = app.add_subcommand("write", "Write IMAGE onto DRIVE in the expanded layout");
  writeCommand->add_option("IMAGE", write.image, "The 32 MB image")->required();
  writeCommand->add_option("DRIVE", write.drive, kDriveHelp)->required();
  writeCommand->add_option("--capacity", write.capacity, "Stick size in MB, or auto to take the one that suits DRIVE")
      ->required()
      ->type_name("MB")
      ->transform(CapacityTransform(true));
  writeCommand->add_flag("--verify", write.verify, "Read the written range back from the device and compare");
  writeCommand->add_flag("--yes", write.yes, "Do not ask for confirmation");
  writeCommand->add_flag("--force", write.force,
                         "Write even when DRIVE is not FATX or the capacity does not suit it");

  CLI::App* check = app.add_subcommand("check", "Tell whether DRIVE holds a consistent FATX volume in the layout its size needs");
  check->add_option("DRIVE", drive, kDriveHelp)->required();
  check->add_flag("--json", json, "One JSON object for scripts");
  bool repair = false;
  bool yes = false;
  check->add_flag("--repair", repair,
                  "Free allocated clusters nothing reaches and the surplus of chains longer than their file, then check");
  check->add_flag("--yes", yes, "With --repair: do not ask for confirmation");
  std::string recover;
  check->add_option("--recover", recover,
                    "With --repair: first save every chain nothing reaches into the new or empty folder DIR "
                    "(a lost folder as a folder), then free it too")
      ->option_text("DIR");

  CLI::App* partitions = app.add_subcommand("partitions", "List the partitions of a console disk DISK with each one's FATX state");
  partitions->add_option("DISK", drive, kDriveHelp)->required();
  partitions->add_flag("--json", json, "One JSON object for scripts");

  // A dump holds at least an image's head and fits the working image.
  std::uint64_t bytes = kallowen::DumpSize;
  CLI::App* dump = app.add_subcommand("dump", "Copy the first bytes of DRIVE into the file OUT");
  dump->add_option("DRIVE", drive, kDriveHelp)->required();
  dump->add_option("OUT", out, "The file to create or replace")->required();
  dump->add_option("--bytes", bytes, "How many bytes; K, M and G count in 1024s (1M)")
      ->type_name("SIZE")
      ->capture_default_str()
      ->transform(ByteCountTransform(kallowen::HeadSize, static_cast<std::uint64_t>(kallowen::WorkingImage::kMaxBytes)));

  // `unmount` shares this struct but fills only the folder, which is all RunUnmount is given.
  MountOptions mount;
  CLI::App* mountCommand = app.add_subcommand("mount", "Mount the volume of UNIT as the folder DIR until unmount");
  mountCommand->add_option("UNIT", mount.drive, kDriveHelp)->required();
  mountCommand->add_option("DIR", mount.folder, "An existing, empty folder")->required();
  mountCommand->add_flag("--read-only", mount.readOnly, "Allow no change (a damaged volume is mounted so anyway)");
  mountCommand->add_flag("--foreground", mount.foreground, "Stay in the foreground until the folder is unmounted");
  CLI::App* unmount = app.add_subcommand("unmount", "Unmount the folder DIR that mount made");
  unmount->add_option("DIR", mount.folder, "The folder")->required();

  // These two add their subcommands to `app` as they are built, so they must come before the loops
  // below: `get_subcommand` throws for a name that is not registered yet.
  const ContentsCommands contents(app);
  const SavesCommands saves(app);

  // A change ends with its check's verdict; -v shows the whole report.
  bool verbose = false;
  // One variable serves every command in the list, and a name added here must already be a
  // registered subcommand.
  for (const char* name : {"format", "put", "mkdir", "rm", "mv", "import", "copy", "check", "mount"}) {
    app.get_subcommand(name)->add_flag("-v,--verbose", verbose,
                                       std::string(name) == "check"
                                           ? "With --repair: print the whole report of the check that ends it"
                                           : "Print the whole report of the check that ends the change");
  }

  // A console disk's partition, for every command on a unit's contents.
  std::string partition;
  const CLI::Validator partitionLetter(
      [](std::string& input) -> std::string {
        // Only a check: the text stays as typed, and PartitionLetter is called again after the
        // parse to get the letter itself.
        return PartitionLetter(input) ? std::string() : "'" + input + "' is no partition letter: give one as E or E:";
      },
      "LETTER");
  for (const char* name : {"ls", "get", "put", "mkdir", "rm", "mv", "check", "import", "export", "mount", "format"}) {
    // mkdir's -p makes parents, as it does everywhere.
    const std::string names = std::string(name) == "mkdir" ? "--partition" : "-p,--partition";
    app.get_subcommand(name)
        ->add_option(names, partition,
                     "On a console disk, the partition (E: when left out; see kallowen-cli partitions)")
        ->type_name("LETTER")
        ->check(partitionLetter);
  }

  AddCommandFooters(app);  // examples and each command's exit codes; the whole table stays above

  // Paths are paths: on Windows CLI11 would read "/o1.img", "//server/share/x.img"
  // and "/capacity" as options.
  app.allow_windows_style_options(false);
  // A subcommand copies this setting from its parent when it is created, so changing `app` now
  // does not reach those that exist already; each has to be set too.
  for (CLI::App* command : app.get_subcommands({})) command->allow_windows_style_options(false);

  // Named here: the parser would only say that a command is missing.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string name = argv[1];
    // The filtering form gives an empty list for an unknown name, where `get_subcommand` would
    // throw. The match is exact, so "Format" is not "format".
    const auto commands = app.get_subcommands([&](CLI::App* command) { return command->get_name() == name; });
    if (commands.empty()) {
      PrintErr("kallowen-cli: no command \"%s\" (see kallowen-cli --help)\n", name.c_str());
      return kExitUsage;
    }
  }
  // Named here: the parser would first report a required option as missing.
  if (const auto unknown = FirstUnknownOption(app, argc, argv)) {
    PrintErr("kallowen-cli: unknown option %s (see kallowen-cli --help)\n", unknown->c_str());
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports `--help` and `--version` as exceptions too, with the code for success;
    // `app.exit` prints their text and returns 0. Real errors go on to the message below.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    PrintErr("kallowen-cli: %s (see kallowen-cli --help)\n", UsageErrorText(error).c_str());
    return kExitUsage;
  }

  // Neither this setting nor the partition is passed to the `Run...` functions, so both must be in
  // place before a command starts.
  ReportWholeChecks(verbose);
  ContentsVolume::ChoosePartition(PartitionLetter(partition));

  // `drives` shows what it may read without asking anyone for a password.
  DeviceAccess access(/*mayAsk=*/!*drives);
  const AccessContext context = access.Context();
  // An `App` converts to true when the parse met that subcommand, so exactly one command in this
  // chain can match.
  if (*drives) return RunDrives(json, context);
  if (*probe) return RunProbe(drive, context);
  if (*geometry) return RunGeometry(drive, context);
  if (*convert) return RunConvert(image, out, capacity);
  if (*writeCommand) return RunWrite(write, context);
  if (*dump) return RunDump(drive, out, bytes, context);
  if (*partitions) return RunPartitions(drive, json, context);
  // The parser does not tie the two options together. Without this test a plain check would run
  // and `--recover` would be dropped without a word.
  if (*check && !recover.empty() && !repair) {
    PrintErr("kallowen-cli: --recover goes with --repair (see kallowen-cli --help)\n");
    return kExitUsage;
  }
  // An empty `recover` makes RunRepair save nothing before it frees clusters.
  if (*check) return repair ? RunRepair(drive, yes, recover, context) : RunCheck(drive, json, context);
  if (*mountCommand) return RunMount(mount, context);
  if (*unmount) return RunUnmount(mount.folder);
  // No value means that none of this group's commands was named, so the next group is asked.
  if (const std::optional<ExitCode> ran = contents.Run(context)) return *ran;
  if (const std::optional<ExitCode> ran = saves.Run(context)) return *ran;
  // Reached only if a command is declared above but has no branch here.
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Set up before anything else, so it is in force before a command can create a temporary file.
  kallowen::RemoveTemporaryFilesOnInterrupt();
  // Lives until `main` returns, so it covers the messages of the handler at the end as well.
  const Utf8Console console;
  CommandLine commandLine(argc, argv);
  // 0 stands for "none", so the number of a bad argument starts at 1 and can be printed as it is.
  if (commandLine.FirstInvalid() != 0) {
    PrintError("argument " + std::to_string(commandLine.FirstInvalid()) +
               " is not Unicode text (it holds half a surrogate pair)");
    return FinishStandardOutput(kExitUsage);
  }
  // Tested before the parse: an argument that swallowed its neighbours would otherwise be taken
  // for one long path, or the ones it took in be reported as missing.
  if (const int quoted = commandLine.FirstWithQuote(); quoted != 0) {
    PrintError("argument " + std::to_string(quoted) + " (" + commandLine.At(quoted) +
               ") holds a quote: a quoted path that ends in a backslash loses its closing quote to it, and takes in "
               "what follows; end it without the backslash (\"out\\My Saves\") or with two (\"out\\My Saves\\\\\")");
    return FinishStandardOutput(kExitUsage);
  }
  try {
    // The cast holds because `Main` returns either an ExitCode or the 0 of `--help` and
    // `--version`.
    return FinishStandardOutput(static_cast<ExitCode>(Main(commandLine.Count(), commandLine.Values())));
  } catch (const std::exception& error) {
    // Takes what `Main` does not catch itself, such as a failed allocation or the parser's
    // exception for an unregistered subcommand name.
    PrintErr("kallowen-cli: %s\n", error.what());
    return kExitCannotRead;
  }
}
