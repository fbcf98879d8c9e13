#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "core/fatx/volume.h"
#include "volume/access_context.h"

namespace kallowen::cli {

// `ls` at the root: the games with their names and their saves with theirs,
// under a "games:" heading; prints nothing for a volume without games.
// Returns what reading them came to.
Outcome PrintGamesAndSaves(FatxVolume& volume);

struct SavesOptions {
  std::string drive;
  std::string archive;                // import: a ZIP or a folder
  std::vector<std::string> operands;  // export: [GAME[/SAVE]] ZIP, by id or by name
  bool replace = false;
  std::string from;  // import --from: the archive's folder a save held twice is taken from
  std::string game;  // import --game: the title id a save's folder alone goes into
  bool yes = false;
  bool damaged = false;  // export: leave out and list the damaged files instead of refusing
};

// A path typed with the names `ls` shows for a game and a save ("Sarnvik
// Racing/Lap record/save.dat", any letter case) as the ids on the volume
// ("/4d530004/A1B2C3D4E5F6/save.dat"); the path as it was where its first
// names are ids already or name no game (or several).
std::string PathByShownNames(FatxVolume& volume, const std::string& path);

ExitCode RunImport(const SavesOptions& options, const AccessContext& context);
ExitCode RunExport(const SavesOptions& options, const AccessContext& context);
// copy FROM TO [GAME[/SAVE]]...: `drive` is FROM, `archive` TO, `operands` what.
ExitCode RunCopy(const SavesOptions& options, const AccessContext& context);

// Save archives on the command line: import and export. Registers them with
// `app`; Run() runs the one that was parsed.
class SavesCommands {
 public:
  explicit SavesCommands(CLI::App& app);
  std::optional<ExitCode> Run(const AccessContext& context) const;

 private:
  SavesOptions options_;
  CLI::App* import_ = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* copy_ = nullptr;
};

}  // namespace kallowen::cli
