#pragma once

#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "core/fatx/check.h"

namespace kallowen::cli {

// The check's report on standard output: a few lines, or one JSON object.
// `result.outcome` must be a success (a read that failed is an error instead).
void PrintCheckReport(const std::string& device, const FatxCheckResult& result, bool json);

// One line, "checked DEVICE: VERDICT", for a check that closes a change.
void PrintCheckVerdict(const std::string& device, const FatxCheckResult& result);

// The verdict alone, in the report's words ("no FATX" without a signature).
std::string CheckVerdictText(const std::string& device, const FatxCheckResult& result);

// One finding as the report words it ("PATH: ...").
std::string DescribeFinding(const FatxFinding& finding);

// The files a copy off the unit (get, export) found damaged, one a line on
// standard error: refused with nothing written, or with --damaged left out
// of a copy of the rest. kExitCheckFailed either way: the copy is not whole.
ExitCode ReportDamagedFiles(const std::string& drive, const std::vector<std::string>& files, bool leftOut);

// 0: no damage (remarks allowed), in the table the medium needs; 1: no FATX
// signature; 7: FATX, but damaged, not a stick layout or the wrong table for the medium.
ExitCode CheckExitCode(const FatxCheckResult& result);

}  // namespace kallowen::cli
