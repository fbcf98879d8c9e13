#pragma once

#include <string>

#include "cli/exit_codes.h"
#include "core/outcome.h"

namespace kallowen::cli {

// Which side of an operation failed: its input or its output. The same status
// (an open that fails) means a different exit code on either side.
enum class Side { Input, Output };

// The system's words for the outcome's error number, "" for none.
std::string OsReason(const Outcome& outcome);

// OsReason, or for a refusal of the system's disk service, which carries no
// error number, the refusal in a few words.
std::string ShortReason(const Outcome& outcome);

// "cannot open /dev/sdb: Permission denied": what failed, the path, the reason.
std::string DescribeFailure(const Outcome& outcome, Side side);

ExitCode ExitCodeFor(const Outcome& outcome, Side side);

// Prints "kallowen-cli: <message>" as one line on standard error.
void PrintError(const std::string& message);

// PrintError(DescribeFailure(...)), then the matching exit code.
ExitCode Fail(const Outcome& outcome, Side side);

}  // namespace kallowen::cli
