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
      // One open for both: a partition's volume, or a unit's over the whole medium. A
      // medium that tells no length (a /proc-style file) is left to CheckVolume to name.
      if (chosen.ok() && (opened.session.Partition() || opened.medium.SizeBytes() > 0)) {
        const auto& partition = opened.session.Partition();
        const FatxCheckResult result =
            CheckFatx(opened.session.Unit(), partition ? kPartitionCheck : FatxCheckOptions{});
        if (!result.outcome.ok()) return Fail(result.outcome, Side::Input);
        PrintCheckReport(partition ? opened.Unit() : path, result, json);
        return CheckExitCode(result);
      }
    }
  }
  // A medium the session could not open or read: checked as it always was, for its reason.
  const FatxCheckResult result = CheckVolume(target->volumePath, context);
  if (!result.outcome.ok()) return Fail(result.outcome, Side::Input);
  PrintCheckReport(target->volumePath, result, json);
  return CheckExitCode(result);
}

}  // namespace kallowen::cli
