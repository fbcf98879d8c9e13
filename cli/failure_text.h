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

// The system's words where it gave an error number, else what went wrong
// ("cannot read"): never empty for a failure.
std::string Reason(const Outcome& outcome, Side side);

// "cannot open /dev/sdb: Permission denied": what failed, the path, the reason.
// Where the path is the trouble, it says so instead: a folder given for a
// file, a drive letter with no drive, a read-only file to be changed.
std::string DescribeFailure(const Outcome& outcome, Side side);

// The command that clears a file's read-only mark, for the user to type:
// `attrib -r "F"` on Windows, `chmod u+w 'F'` elsewhere.
// Defined per platform (host_drive_posix.cpp, host_drive_windows.cpp).
std::string ClearReadOnlyCommand(const std::string& path);

ExitCode ExitCodeFor(const Outcome& outcome, Side side);

// Prints "kallowen-cli: <message>" as one line on standard error.
void PrintError(const std::string& message);

// PrintError(DescribeFailure(...)), then the matching exit code.
ExitCode Fail(const Outcome& outcome, Side side);

// Flushes and closes standard output at the end of a command, as coreutils
// do: text that could not be written (a full disk, a closed descriptor) is an
// error, reported on standard error; it turns success into kExitCannotWrite.
// Closing an output that was never open (EBADF) is not.
ExitCode FinishStandardOutput(ExitCode code);

}  // namespace kallowen::cli
