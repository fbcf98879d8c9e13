#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/drive_argument.h"
#include "cli/exit_codes.h"
#include "core/capacity.h"

namespace kallowen::cli {

ExitCode RunDrives(bool json);
ExitCode RunProbe(const std::string& drive);
ExitCode RunGeometry(const std::string& drive);
ExitCode RunDump(const std::string& drive, const std::string& out, std::uint64_t bytes);
ExitCode RunConvert(const std::string& image, const std::string& out, StickCapacity capacity);
ExitCode RunCheck(const std::string& drive, bool json);

struct WriteOptions {
  std::string image;
  std::string drive;
  std::optional<StickCapacity> capacity;  // nothing: the one that suits the drive ("auto")
  bool verify = false;
  bool yes = false;
  bool force = false;
};
ExitCode RunWrite(const WriteOptions& options);

// Resolves a DRIVE argument; prints the usage error for a letter that is not
// in the list. Reads the drive list only for a letter.
std::optional<DriveTarget> ResolveDriveOrReport(const std::string& argument);

}  // namespace kallowen::cli
