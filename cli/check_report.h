#pragma once

#include <string>

#include "cli/exit_codes.h"
#include "core/fatx_check.h"

namespace kallowen::cli {

// The check's report on standard output: a few lines, or one JSON object.
// `result.outcome` must be a success (a read that failed is an error instead).
void PrintCheckReport(const std::string& device, const FatxCheckResult& result, bool json);

// 0: a consistent volume in the layout the medium needs; 1: no FATX signature;
// 7: FATX, but inconsistent or the wrong layout for the medium.
ExitCode CheckExitCode(const FatxCheckResult& result);

}  // namespace kallowen::cli
