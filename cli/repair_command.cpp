// SPDX-License-Identifier: GPL-3.0-or-later
// check --repair: frees what an interrupted change leaves, and nothing else.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/contents_commands.h"
#include "cli/check_report.h"
#include "cli/console_output.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"

namespace kallowen::cli {
namespace {

std::string Count(std::uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Lost clusters are damage; a chain longer than a file that has a size is a
// remark a repair trims. An empty file's one cluster is how the console makes
// it, and stays. With none of these, a repair has nothing to ask about.
bool Repairable(const FatxCheckResult& found) {
  if (found.damage > 0 || found.findingsNotKept > 0) return true;
  return std::any_of(found.findings.begin(), found.findings.end(), [](const FatxFinding& finding) {
    return finding.problem == FatxProblem::ChainTooLong && finding.expected > 0;
  });
}

}  // namespace

ExitCode RunRepair(const std::string& drive, bool yes, const AccessContext& context) {
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContentsFor(opened, drive, FatxVolume::Mode::Repair, failed)) return failed;
  if (!Repairable(opened.volume.CheckAtOpen())) {
    PrintOut("%s: nothing to repair\n", opened.Path().c_str());
    return CloseAndCheck(opened);
  }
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
    // Named, so that the one byte to undo can be found: what a repair would lose.
    const FatxCheckResult& found = opened.volume.CheckAtOpen();
    for (const FatxFinding& finding : found.findings) {
      if (finding.Severity() == FatxSeverity::Damage && finding.problem != FatxProblem::LostClusters) {
        PrintError("  " + DescribeFinding(finding));
      }
    }
    if (found.findingsNotKept > 0) PrintError("  ... and " + std::to_string(found.findingsNotKept) + " more");
    return CloseAndCheck(opened);
  }
  if (result.lostFreed == 0 && result.chainsTrimmed == 0) {
    PrintOut("%s: nothing to repair\n", opened.Path().c_str());
    return CloseAndCheck(opened);
  }
  PrintOut("repaired %s: freed %s no file or folder reached; ended %s at their file's size, freeing %s\n",
           opened.Path().c_str(), Count(result.lostFreed, "cluster", "clusters").c_str(),
           Count(result.chainsTrimmed, "chain", "chains").c_str(),
           Count(result.surplusFreed, "cluster", "clusters").c_str());
  return CloseAndCheck(opened);
}

}  // namespace kallowen::cli
