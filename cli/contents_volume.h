// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/drive_argument.h"
#include "cli/exit_codes.h"
#include "cli/failure_text.h"
#include "core/fatx/volume.h"
#include "volume/unit_session.h"
#include "volume/volume_medium.h"

namespace kallowen::cli {

// A FATX volume on a DRIVE argument (a drive letter, a device, an image file),
// opened for one command of the contents' family through the command's
// context: one session on the unit (volume/unit_session.h), its medium opened
// once, the check after a change through that same open.
struct ContentsVolume {
  explicit ContentsVolume(const AccessContext& access) : session(access) {}

  UnitSession session;
  DriveTarget target;
  bool isDevice = false;  // a drive, not an image file: changes are confirmed first
  VolumeMedium& medium = session.Medium();
  FatxVolume& volume = session.Volume();
  // The console disk's partition asked for with --partition; E: when unset.
  std::optional<char> partition = ChosenPartition();
  // Where a medium turns out to hold no FATX volume (`isOpen`: read it through
  // `medium`), or does not open at all, a command that knows why may say so
  // (import: a ZIP where the unit goes): its exit code; nothing, and the
  // usual words follow.
  std::function<std::optional<ExitCode>(bool isOpen)> sayNotAUnit;

  const std::string& Path() const { return target.volumePath; }
  // The path, and on a console disk the partition: "xbox.img E:".
  std::string Unit() const;
  // "/dev/sdb (61.9 MiB, Cruzer Blade)" or the image file's path, with the partition.
  std::string Describe();

  // The partition --partition names for the commands of one run (cli/main.cpp).
  static std::optional<char> ChosenPartition();
  static void ChoosePartition(std::optional<char> letter);
};

// "E", "e", "E:" as a partition letter; nothing for anything else.
std::optional<char> PartitionLetter(const std::string& typed);

// The saves' folder of a console disk's partition, \UDATA, made the root
// every later path starts from; on a memory unit, its root stays. Nothing:
// the failure was printed and `failed` holds its exit code. `present` says
// whether the folder is there (a disk without one holds no saves); with
// `create` a missing one is made, and `created` says so.
struct SavesFolder {
  bool present = true;
  bool created = false;
};
bool EnterSavesFolder(ContentsVolume& opened, const std::string& drive, bool create, SavesFolder& folder,
                      ExitCode& failed);

// Resolves DRIVE and opens the medium: shared for reading, exclusively for a
// change (refused while a stick is mounted or busy). Nothing: the failure is
// printed and `failed` holds its exit code.
bool OpenMedium(ContentsVolume& opened, const std::string& drive, VolumeMedium::Access access, ExitCode& failed);
// The same for a DRIVE argument resolved already: the drive list is read once.
// On a console disk the unit is then the partition (ContentsVolume::partition);
// without `choosePartition` it stays the whole medium (format chooses itself).
bool OpenMediumAt(ContentsVolume& opened, DriveTarget target, VolumeMedium::Access access, ExitCode& failed,
                  bool choosePartition = true);
// Prints why the partition could not be chosen, and returns the exit code.
ExitCode FailPartition(const Outcome& outcome, const ContentsVolume& opened);

// OpenMedium, then the volume on it. A change is refused, with one line that
// names the first damaged entry and kExitCheckFailed, where the check finds
// damage other than lost clusters; nothing is written then.
bool OpenContents(ContentsVolume& opened, const std::string& drive, bool forChange, ExitCode& failed);
// The same in any of the volume's modes (Repair opens a damaged volume).
bool OpenContentsFor(ContentsVolume& opened, const std::string& drive, FatxVolume::Mode mode, ExitCode& failed);

// For a drive, asks `question` as `write` does (AskBeforeLosing: skipped with
// --yes, refused without a terminal); an image file is not asked about.
std::optional<ExitCode> ConfirmChange(const ContentsVolume& opened, bool yes, const std::string& question);

// The outcome with its path as "DRIVE:/path on the volume" where it names one.
Outcome OnVolume(Outcome outcome, const std::string& drive);

// Prints the failure, the path on the volume named as above.
ExitCode FailOnVolume(const Outcome& outcome, const std::string& drive, Side side);

// Every command that changes a volume ends here: flushes the medium, runs the
// volume check on what it holds, says so and closes it; the check's exit code
// is the command's.
ExitCode CloseAndCheck(ContentsVolume& opened);

// Whether a change's closing check prints its whole report, or (the default)
// only its verdict when it finds nothing wrong. A check that fails always
// prints the whole report: the problems are what the user must see.
void ReportWholeChecks(bool whole);

// "1.5 MiB" style sizes, and FATX time stamps as "2024-05-17 13:45:30".
std::string StampText(FatxStamp stamp);

}  // namespace kallowen::cli
