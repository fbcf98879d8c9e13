#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/drive_argument.h"
#include "cli/exit_codes.h"
#include "cli/failure_text.h"
#include "core/fatx/volume.h"
#include "volume/volume_medium.h"

namespace kallowen::cli {

// A FATX volume on a DRIVE argument (a drive letter, a device, an image file),
// opened for one command of the contents' family through the command's context.
struct ContentsVolume {
  explicit ContentsVolume(const AccessContext& access) : context(access) {}

  AccessContext context;  // every open of the medium goes through it, the check's after the close too
  DriveTarget target;
  bool isDevice = false;  // a drive, not an image file: changes are confirmed first
  VolumeMedium medium;
  FatxVolume volume;

  const std::string& Path() const { return target.volumePath; }
  // "/dev/sdb (61.9 MiB, Cruzer Blade)" or the image file's path.
  std::string Describe();
};

// Resolves DRIVE and opens the medium: shared for reading, exclusively for a
// change (refused while a stick is mounted or busy). Nothing: the failure is
// printed and `failed` holds its exit code.
bool OpenMedium(ContentsVolume& opened, const std::string& drive, VolumeMedium::Access access, ExitCode& failed);

// OpenMedium, then the volume on it. A change is refused, with one line that
// names the first damaged entry and kExitCheckFailed, where the check finds
// damage other than lost clusters; nothing is written then.
bool OpenContents(ContentsVolume& opened, const std::string& drive, bool forChange, ExitCode& failed);
// The same in any of the volume's modes (Repair opens a damaged volume).
bool OpenContentsFor(ContentsVolume& opened, const std::string& drive, FatxVolume::Mode mode, ExitCode& failed);

// For a drive, asks `question` as `write` does (skipped with --yes, refused
// without a terminal); an image file is not asked about.
std::optional<ExitCode> ConfirmChange(const ContentsVolume& opened, bool yes, const std::string& question);

// The outcome with its path as "DRIVE:/path on the volume" where it names one.
Outcome OnVolume(Outcome outcome, const std::string& drive);

// Prints the failure, the path on the volume named as above.
ExitCode FailOnVolume(const Outcome& outcome, const std::string& drive, Side side);

// Every command that changes a volume ends here: closes the medium, says so
// and runs the volume check; the check's exit code is the command's.
ExitCode CloseAndCheck(ContentsVolume& opened);

// "1.5 MiB" style sizes, and FATX time stamps as "2024-05-17 13:45:30".
std::string StampText(FatxStamp stamp);

}  // namespace kallowen::cli
