// SPDX-License-Identifier: GPL-3.0-or-later
// check: whether a drive or an image file holds a consistent FATX volume in
// the layout its size needs.
#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/failure_text.h"
#include "volume/fatx_volume_check.h"

namespace kallowen::cli {

ExitCode RunCheck(const std::string& argument, bool json, const AccessContext& context) {
  const std::optional<DriveTarget> target = ResolveDriveOrReport(argument);
  if (!target) return kExitUsage;
  const FatxCheckResult result = CheckVolume(target->volumePath, context);
  if (!result.outcome.ok()) return Fail(result.outcome, Side::Input);
  PrintCheckReport(target->volumePath, result, json);
  return CheckExitCode(result);
}

}  // namespace kallowen::cli
