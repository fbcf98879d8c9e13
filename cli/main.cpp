// kallowen-cli: the window's engine for scripts and remote shells.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/exit_codes.h"

#ifndef KALLOWEN_VERSION
#define KALLOWEN_VERSION "unknown"
#endif

namespace {

using namespace kallowen::cli;

constexpr const char* kDriveHelp =
    "A letter from `drives` (f or f:) or a device path; a regular file stands in for a device";

int Main(int argc, char** argv) {
  CLI::App app{"Prepares FATX memory sticks: lists drives, probes them, expands 32 MB images and writes them.",
               "kallowen-cli"};
  app.set_version_flag("--version", "kallowen-cli " KALLOWEN_VERSION);
  app.require_subcommand(1, 1);
  app.footer(kExitCodeTable);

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
  int capacity = 0;
  CLI::App* convert = app.add_subcommand("convert", "Write IMAGE to the file OUT in the expanded layout");
  convert->add_option("IMAGE", image, "The 32 MB image")->required();
  convert->add_option("OUT", out, "The image file to create or replace")->required();
  convert->add_option("--capacity", capacity, "Stick size in MB")->required()->check(CLI::IsMember({32, 64, 128, 256}));

  WriteOptions write;
  CLI::App* writeCommand = app.add_subcommand("write", "Write IMAGE onto DRIVE in the expanded layout");
  writeCommand->add_option("IMAGE", write.image, "The 32 MB image")->required();
  writeCommand->add_option("DRIVE", write.drive, kDriveHelp)->required();
  writeCommand->add_option("--capacity", write.capacity, "Stick size in MB, or auto to take the one that suits DRIVE")
      ->required()
      ->check(CLI::IsMember({"32", "64", "128", "256", "auto"}));
  writeCommand->add_flag("--verify", write.verify, "Read the written range back from the device and compare");
  writeCommand->add_flag("--yes", write.yes, "Do not ask for confirmation");
  writeCommand->add_flag("--force", write.force,
                         "Write even when DRIVE is not FATX or the capacity does not suit it");

  std::uint64_t bytes = 0x20000;
  CLI::App* dump = app.add_subcommand("dump", "Copy the first bytes of DRIVE into the file OUT");
  dump->add_option("DRIVE", drive, kDriveHelp)->required();
  dump->add_option("OUT", out, "The file to create or replace")->required();
  dump->add_option("--bytes", bytes, "How many bytes (default 131072)")->check(CLI::Range(std::uint64_t{8192}, std::uint64_t{0x7FFFFFFF}));

  // Named here: the parser would only say that a command is missing.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string name = argv[1];
    const auto commands = app.get_subcommands([&](CLI::App* command) { return command->get_name() == name; });
    if (commands.empty()) {
      std::fprintf(stderr, "kallowen-cli: no command \"%s\" (see kallowen-cli --help)\n", name.c_str());
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    std::fprintf(stderr, "kallowen-cli: %s (see kallowen-cli --help)\n", error.what());
    return kExitUsage;
  }

  // `drives` shows what it may read without asking anyone for a password.
  const DeviceAccess access(/*mayAsk=*/!*drives);
  if (*drives) return RunDrives(json);
  if (*probe) return RunProbe(drive);
  if (*geometry) return RunGeometry(drive);
  if (*convert) return RunConvert(image, out, capacity);
  if (*writeCommand) return RunWrite(write);
  if (*dump) return RunDump(drive, out, bytes);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kallowen-cli: %s\n", error.what());
    return kExitCannotRead;
  }
}
