// SPDX-License-Identifier: GPL-3.0-or-later
// check --repair: frees what an interrupted change leaves, and nothing else;
// with --recover, saves every lost chain to the computer first and frees those too.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "cli/contents_commands.h"
#include "cli/check_report.h"
#include "cli/console_output.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "core/host_path.h"
#include "core/image_file.h"
#include "core/stdio_file.h"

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

// The folder lost chains are saved into: new, or an empty folder, so nothing there is replaced.
bool RecoveryFolderUsable(const std::string& folder) {
  const HostFacts facts = HostFactsOf(folder);
  if (facts.kind == HostFacts::Kind::Missing) return true;
  std::error_code error;
  return facts.kind == HostFacts::Kind::Folder && std::filesystem::is_empty(HostPath(folder), error) && !error;
}

// Writes what SaveLost hands on below `folder`; names come from FATX entries
// (no separators, no "..") or are "lost-N".
Outcome SaveBelow(const std::string& folder, const std::string& path, bool isFolder,
                  std::span<const std::uint8_t> bytes) {
  const std::string host = HostPathBelow(folder, path);
  if (isFolder) return MakeHostFolders(host);
  return WriteOutputFile(host, [&](StdioFile& file) { return file.WriteAt(0, bytes); });
}

}  // namespace

ExitCode RunRepair(const std::string& drive, bool yes, const std::string& recover, const AccessContext& context) {
  if (!recover.empty() && !RecoveryFolderUsable(recover)) {
    PrintError(recover + ": not an empty folder; --recover saves into a new or empty one; nothing changed");
    return kExitRefused;
  }
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenContentsFor(opened, drive, FatxVolume::Mode::Repair, failed)) return failed;
  if (!Repairable(opened.volume.CheckAtOpen())) {
    PrintOut("%s: nothing to repair\n", opened.Unit().c_str());
    return CloseAndCheck(opened);
  }
  if (const auto refused = ConfirmChange(opened, yes,
                                         "Repair the memory unit on " + opened.Describe() +
                                             (recover.empty() ? " (free clusters no file reaches)?"
                                                              : " (save clusters no file reaches into " + recover +
                                                                    ", then free them)?"))) {
    return *refused;
  }
  if (!recover.empty()) {
    if (const Outcome made = MakeHostFolders(recover); !made.ok()) return Fail(made, Side::Output);
    std::uint32_t saved = 0;
    bool hostFailed = false;  // else a read of the unit failed
    const Outcome outcome = opened.volume.SaveLost(
        [&](const std::string& path, bool isFolder, std::span<const std::uint8_t> bytes) {
          Outcome written = SaveBelow(recover, path, isFolder, bytes);
          hostFailed = !written.ok();
          return written;
        },
        saved);
    if (!outcome.ok()) {
      if (hostFailed) return Fail(outcome, Side::Output);
      return FailOnVolume(outcome, drive, Side::Input);
    }
    PrintOut("saved %s nothing reaches into %s\n", Count(saved, "chain", "chains").c_str(), recover.c_str());
  }
  FatxRepairResult result;
  if (const Outcome outcome = opened.volume.Repair(result, !recover.empty()); !outcome.ok()) {
    if (outcome.status != Status::VolumeDamaged) return Fail(outcome, Side::Output);
    PrintError(opened.Unit() + ": damage a repair cannot mend safely (only clusters no file reaches and chains "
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
    PrintOut("%s: nothing to repair\n", opened.Unit().c_str());
    return CloseAndCheck(opened);
  }
  PrintOut("repaired %s: freed %s no file or folder reached; ended %s at their file's size, freeing %s\n",
           opened.Unit().c_str(), Count(result.lostFreed, "cluster", "clusters").c_str(),
           Count(result.chainsTrimmed, "chain", "chains").c_str(),
           Count(result.surplusFreed, "cluster", "clusters").c_str());
  return CloseAndCheck(opened);
}

}  // namespace kallowen::cli
