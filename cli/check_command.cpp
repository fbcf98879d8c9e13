// SPDX-License-Identifier: GPL-3.0-or-later
// check: whether a drive or an image file holds a consistent FATX volume in
// the layout its size needs; on a console disk, one partition's (E: unless
// --partition names another).
#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "volume/fatx_volume_check.h"

namespace kallowen::cli {

ExitCode RunCheck(const std::string& argument, bool json, const AccessContext& context) {
  std::optional<DriveTarget> target = ResolveDriveOrReport(argument);
  if (!target) return kExitUsage;
  {
    ContentsVolume opened(context);
    const std::string path = target->volumePath;
    if (opened.session.OpenMedium(path, VolumeMedium::Access::Read).ok()) {
      opened.target = *target;
      const Outcome chosen = opened.session.ChoosePartition(opened.partition);
      if (chosen.status == Status::DiskLocked || chosen.status == Status::NotAConsoleDisk ||
          chosen.status == Status::NoSuchPartition) {
        return FailPartition(chosen, opened);
      }
      if (chosen.ok() && opened.session.Partition()) {
        const FatxCheckResult result = CheckFatx(opened.session.Unit(), kPartitionCheck);
        if (!result.outcome.ok()) return Fail(result.outcome, Side::Input);
        PrintCheckReport(opened.Unit(), result, json);
        return CheckExitCode(result);
      }
    }
  }
  // A memory unit, or a medium the session could not read: checked as it always was.
  const FatxCheckResult result = CheckVolume(target->volumePath, context);
  if (!result.outcome.ok()) return Fail(result.outcome, Side::Input);
  PrintCheckReport(target->volumePath, result, json);
  return CheckExitCode(result);
}

}  // namespace kallowen::cli
