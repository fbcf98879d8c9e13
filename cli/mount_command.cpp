// SPDX-License-Identifier: GPL-3.0-or-later
// mount and unmount: a memory unit as a folder, opened as every contents
// command opens it.
#include <cerrno>

#include "cli/commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "volume/unit_mount.h"

namespace kallowen::cli {
namespace {

constexpr const char* kNoFuse =
    "mounting needs a FUSE layer, which Windows does not have; use get, put or the saves window";

}  // namespace

ExitCode RunMount(const MountOptions& options, const AccessContext& context) {
  if (!UnitMountAvailable()) {
    PrintError(kNoFuse);
    return kExitUsage;
  }
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  bool readOnly = options.readOnly;
  if (!readOnly) {
    if (!OpenMedium(opened, options.drive, VolumeMedium::Access::Change, failed)) return failed;
    const Outcome outcome = opened.session.OpenVolume(FatxVolume::Mode::Change);
    if (outcome.status == Status::DamagedNotChanged) {
      // Never changed while damaged: what the check would free might be a file's.
      PrintError("the volume on " + opened.Unit() + " is damaged, so it is mounted read-only; `kallowen-cli check " +
                 options.drive + "` tells what is wrong");
      (void)opened.medium.Close();
      readOnly = true;
    } else if (!outcome.ok()) {
      return outcome.status == Status::NotFatx ? Fail(Outcome::Failure(Status::NotFatx, opened.Unit()), Side::Input)
                                               : Fail(outcome, Side::Input);
    }
  }
  if (readOnly && !OpenContents(opened, options.drive, false, failed)) return failed;

  const UnitMountOptions mount{options.folder, opened.Path(), readOnly, options.foreground};
  if (const Outcome outcome = ServeUnitMount(opened.volume, mount); !outcome.ok()) {
    return Fail(outcome, Side::Output);
  }
  // Unmounted: a volume that was changed gets the check every change ends with.
  // A background mount's terminal is gone by now: its words go to the system log.
  if (!options.foreground) GatherOutputForSystemLog();
  const ExitCode code = readOnly ? kExitOk : CloseAndCheck(opened);
  if (!options.foreground) SendGatheredToSystemLog();
  return code;
}

ExitCode RunUnmount(const std::string& folder) {
  if (!UnitMountAvailable()) {
    PrintError(kNoFuse);
    return kExitUsage;
  }
  const Outcome outcome = UnmountUnit(folder);
  if (outcome.ok()) return kExitOk;
  if (outcome.osError == EINVAL) {
    PrintError("no memory unit is mounted at " + folder);
    return kExitUsage;
  }
  if (outcome.status == Status::DeviceBusy) {
    PrintError(folder + " is busy: a program still has a file or folder in it open, or works in it; "
               "close it and unmount again");
    return kExitRefused;
  }
  return Fail(outcome, Side::Output);
}

}  // namespace kallowen::cli
