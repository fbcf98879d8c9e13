// SPDX-License-Identifier: GPL-3.0-or-later
// check --repair: frees what an interrupted change leaves, and nothing else.
#include <cstdio>

#include "cli/contents_commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"

namespace kallowen::cli {

ExitCode RunRepair(const std::string& drive, bool yes, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContentsFor(opened, drive, FatxVolume::Mode::Repair, failed)) return failed;
  if (const auto refused = ConfirmChange(opened, yes,
                                         "Repair the memory unit on " + opened.Describe() +
                                             " (free clusters no file reaches)?")) {
    return *refused;
  }
  FatxRepairResult result;
  if (const Outcome outcome = opened.volume.Repair(result); !outcome.ok()) {
    if (outcome.status != Status::VolumeDamaged) return Fail(outcome, Side::Output);
    PrintError(opened.Path() + ": damage a repair cannot mend safely (only clusters no file reaches and chains "
                               "longer than their file are repaired); nothing changed");
    return CloseAndCheck(opened);
  }
  std::printf("repaired %s: freed %u clusters no file or folder reached; ended %u chains at their file's size, "
              "freeing %u clusters\n",
              opened.Path().c_str(), result.lostFreed, result.chainsTrimmed, result.surplusFreed);
  return CloseAndCheck(opened);
}

}  // namespace kallowen::cli
