#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/drive_argument.h"
#include "cli/exit_codes.h"
#include "volume/access_context.h"

namespace kallowen::cli {

struct ContentsOptions {
  std::string drive;
  std::string path;
  std::vector<std::string> operands;  // put: SRC... PATH; get: PATH DEST
  std::optional<std::string> size;    // format --size
  bool longListing = false;
  bool json = false;
  bool recursive = false;
  bool parents = false;
  bool replace = false;
  bool yes = false;
  bool hardDisk = false;              // format --hard-disk
  bool damaged = false;               // get: copy what reads whole, list the damaged files
};

// A path on the unit as typed: a backslash separates as a slash does, as a
// Windows user types it (\\5655000a\\saves). A FATX name cannot hold one, so no
// name is lost; the engine itself keeps refusing it as a name character.
std::string UnitPathAsTyped(std::string typed);

ExitCode RunFormat(const ContentsOptions& options, const AccessContext& context);
// format of a console disk: the partition --partition names, or with
// --hard-disk a blank retail disk (a new image file: 8004132864 bytes, sparse).
ExitCode RunFormatDisk(const ContentsOptions& options, const AccessContext& context, DriveTarget target,
                       std::optional<std::uint64_t> size);
ExitCode RunList(const ContentsOptions& options, const AccessContext& context);
ExitCode RunGet(const ContentsOptions& options, const AccessContext& context);
ExitCode RunPut(const ContentsOptions& options, const AccessContext& context);
ExitCode RunMakeFolder(const ContentsOptions& options, const AccessContext& context);
ExitCode RunRemove(const ContentsOptions& options, const AccessContext& context);
// mv FROM TO: a rename, a move into another folder, or a change of letter case alone.
ExitCode RunMove(const ContentsOptions& options, const AccessContext& context);
// check --repair
// check --repair; with `recover` (a host folder), the lost chains saved there first.
ExitCode RunRepair(const std::string& drive, bool yes, const std::string& recover, const AccessContext& context);

// The memory unit's contents on the command line: format, ls, get, put,
// mkdir, rm. Registers them with `app`; Run() runs the one that was parsed.
class ContentsCommands {
 public:
  explicit ContentsCommands(CLI::App& app);
  std::optional<ExitCode> Run(const AccessContext& context) const;

 private:
  ContentsOptions options_;
  CLI::App* format_ = nullptr;
  CLI::App* list_ = nullptr;
  CLI::App* get_ = nullptr;
  CLI::App* put_ = nullptr;
  CLI::App* makeFolder_ = nullptr;
  CLI::App* remove_ = nullptr;
  CLI::App* move_ = nullptr;
};

}  // namespace kallowen::cli
