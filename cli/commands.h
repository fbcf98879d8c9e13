#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/drive_argument.h"
#include "cli/exit_codes.h"
#include "core/capacity.h"
#include "volume/access_context.h"

namespace kallowen::cli {

// The commands that reach a drive open it through `context` (cli/device_access.h).
ExitCode RunDrives(bool json, const AccessContext& context);
ExitCode RunProbe(const std::string& drive, const AccessContext& context);
ExitCode RunGeometry(const std::string& drive, const AccessContext& context);
ExitCode RunDump(const std::string& drive, const std::string& out, std::uint64_t bytes,
                 const AccessContext& context);
ExitCode RunConvert(const std::string& image, const std::string& out, StickCapacity capacity);
ExitCode RunCheck(const std::string& drive, bool json, const AccessContext& context);
// A console disk's partitions, each with its volume's check.
ExitCode RunPartitions(const std::string& drive, bool json, const AccessContext& context);

struct WriteOptions {
  std::string image;
  std::string drive;
  std::optional<StickCapacity> capacity;  // nothing: the one that suits the drive ("auto")
  bool verify = false;
  bool yes = false;
  bool force = false;
};
ExitCode RunWrite(const WriteOptions& options, const AccessContext& context);

struct MountOptions {
  std::string drive;
  std::string folder;
  bool readOnly = false;
  bool foreground = false;
};
ExitCode RunMount(const MountOptions& options, const AccessContext& context);
ExitCode RunUnmount(const std::string& folder);

// Resolves a DRIVE argument; prints the usage error for a letter that is not
// in the list. Reads the drive list only for a letter.
std::optional<DriveTarget> ResolveDriveOrReport(const std::string& argument);

}  // namespace kallowen::cli
