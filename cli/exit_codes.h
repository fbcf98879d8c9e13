#pragma once

#include <array>
#include <string>

namespace kallowen::cli {

// One table for every command.
enum ExitCode : int {
  kExitOk = 0,            // done; for `probe`: the volume starts with "FATX"
  kExitNotFatx = 1,       // `probe`, `check`, the contents' commands: the volume does not start with "FATX"
  kExitUsage = 2,         // bad command line: option, capacity, byte count, unknown drive letter
  kExitCannotRead = 3,    // an image or a drive could not be opened or read, or is unusable
  kExitCannotWrite = 4,   // an output file or a drive could not be created, written or flushed
  kExitRefused = 5,       // refused for safety; nothing was written
  kExitVerifyFailed = 6,  // `write --verify`: the drive does not hold what was written
  kExitCheckFailed = 7,   // `check`, and every command that changes a volume: inconsistent or the wrong layout
  kExitNotOnVolume = 8,   // the volume cannot do it: no such path, a name taken or not allowed, too large, full
};

struct ExitCodeMeaning {
  ExitCode code;
  const char* meaning;  // as the docs' table has it, `code` spans included
};

// What each exit code means: --help prints this, and a test holds the
// table in docs/command-line.md to it.
inline constexpr std::array<ExitCodeMeaning, 9> kExitCodeMeanings{{
    {kExitOk, "done; `probe`: the volume starts with `FATX`"},
    {kExitNotFatx, "`probe`, `check`, `ls`, `get`, `put`, `mkdir`, `rm`, `import`, `export`, `copy`, `mount`: the volume does not start with `FATX`; `--partition` on a medium that is no console disk, or a letter the disk lacks; `partitions`: not a console disk"},
    {kExitUsage, "usage: bad option, capacity or byte count, unknown command or drive letter"},
    {kExitCannotRead,
     "cannot read: an image or drive cannot be opened or read, is shorter than 8192 bytes, 2 GiB or more, "
     "reports no length or no geometry; an archive to import that is not a ZIP, damaged, encrypted, split, ZIP64 or "
     "compressed other than deflated"},
    {kExitCannotWrite, "cannot write: an output file or drive cannot be created, written or flushed"},
    {kExitRefused,
     "refused for safety, nothing written: not FATX, capacity does not suit, device too short, not confirmed, "
     "drive in use, medium changed, an image output that is a drive or the input itself, an archive entry outside "
     "`UDATA/<title id>/` or `<title id>/`, absolute or with `..`; a symbolic link inside a source or an archive; a "
     "FIFO, socket or device as a source, an archive or an export ZIP; an export onto the unit itself or a drive"},
    {kExitVerifyFailed, "`write --verify`: the drive does not hold what was written"},
    {kExitCheckFailed,
     "`check`: FATX, but inconsistent or the wrong layout for this medium; so too the check that ends `format`, "
     "`put`, `mkdir`, `rm`, `import`, `mount`; a path on a volume too damaged to follow; a change refused, nothing "
     "written, on a volume the check finds damaged; `export` of a volume holding a name FATX does not allow"},
    {kExitNotOnVolume,
     "the volume cannot do it, nothing changed: no such path, a name taken or not allowed, a path too long, a file "
     "of 4 GiB or more, a volume or folder full, a folder not empty; `export` of a unit with no game"},
}};

// "Exit codes:" and the table above, wrapped for a terminal, for --help.
std::string ExitCodeHelp();

}  // namespace kallowen::cli
