#pragma once

namespace kallowen::cli {

// One table for every command; --help and the README show the same.
enum ExitCode : int {
  kExitOk = 0,            // done; for `probe`: the volume starts with "FATX"
  kExitNotFatx = 1,       // `probe`, `check`: the volume does not start with "FATX"
  kExitUsage = 2,         // bad command line: option, capacity, byte count, unknown drive letter
  kExitCannotRead = 3,    // an image or a drive could not be opened or read, or is unusable
  kExitCannotWrite = 4,   // an output file or a drive could not be created, written or flushed
  kExitRefused = 5,       // refused for safety; nothing was written
  kExitVerifyFailed = 6,  // `write --verify`: the drive does not hold what was written
  kExitCheckFailed = 7,   // `check`: FATX, but inconsistent or the wrong layout for this medium
};

inline constexpr const char* kExitCodeTable =
    "Exit codes:\n"
    "  0  done; probe: the volume starts with \"FATX\"\n"
    "  1  probe, check: the volume does not start with \"FATX\"\n"
    "  2  usage: bad option, capacity, byte count or unknown drive letter\n"
    "  3  cannot read: an image or drive cannot be opened or read, or is unusable\n"
    "  4  cannot write: an output file or drive cannot be created, written or flushed\n"
    "  5  refused for safety (not FATX, capacity does not suit, not confirmed,\n"
    "     drive in use or medium changed); nothing was written\n"
    "  6  verify: the drive does not hold what was written\n"
    "  7  check: FATX, but inconsistent or the wrong layout for this medium\n";

}  // namespace kallowen::cli
