// SPDX-License-Identifier: GPL-3.0-or-later
// partitions: a console disk's partitions, one line each, with the check's
// verdict on each one's volume.
#include <cinttypes>
#include <cstdio>

#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "core/disk/window_medium.h"
#include "text/format_size.h"

namespace kallowen::cli {
namespace {

// Lists the partitions of a console disk, as a table or as one JSON object. RunPartitions resolves
// and opens the whole disk for reading, gets its partition table from ReadConsoleDisk, then checks
// each partition that has a FATX header through a window onto the same medium. Damage found there
// becomes part of that partition's verdict, while a check that cannot be carried out ends the
// command.
const char* RoleName(PartitionRole role) {
  switch (role) {
    case PartitionRole::GameCache: return "game cache";
    case PartitionRole::System: return "system";
    case PartitionRole::Data: return "data";
    case PartitionRole::Extended: return "extended";
  }
  // For a value outside the enumerators. With no `default` in the switch, a compiler can still
  // warn when a new role is left out.
  return "extended";
}

// Quotes a string and puts a backslash before each quote and backslash in it, so the path
// D:\hdd.img is written as "D:\\hdd.img".
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

ExitCode RunPartitions(const std::string& argument, bool json, const AccessContext& context) {
  std::optional<DriveTarget> target = ResolveDriveOrReport(argument);
  if (!target) return kExitUsage;
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  // The whole disk is wanted here, so no partition is chosen, not even one given on the command
  // line. `target` is moved from and must not be used afterwards.
  if (!OpenMediumAt(opened, std::move(*target), VolumeMedium::Access::Read, failed, /*choosePartition=*/false)) {
    return failed;
  }
  const ConsoleDisk disk = ReadConsoleDisk(opened.medium);
  // The lock is tested first so that it gets its own message rather than that of a general read
  // failure. All three refusals come before any output, so a refused disk leaves no half-written
  // JSON.
  if (disk.locked) return Fail(Outcome::Failure(Status::DiskLocked, opened.Path(), disk.outcome.osError), Side::Input);
  if (!disk.outcome.ok()) return Fail(disk.outcome, Side::Input);
  if (!disk.isConsoleDisk) return Fail(Outcome::Failure(Status::NotAConsoleDisk, opened.Path()), Side::Input);

  if (json) {
    // Leaves the object and its array open; the loop fills the array and the line after the loop
    // closes both.
    PrintOut("{\"disk\": %s, \"sizeBytes\": %" PRIu64 ", \"table\": %s, \"refurb\": %s, \"partitions\": [",
             Json(opened.Path()).c_str(), opened.medium.SizeBytes(), disk.partInfo ? "\"partinfo\"" : "\"retail\"",
             disk.refurb == RefurbSignature::Console        ? "\"BRFR\""
             : disk.refurb == RefurbSignature::LittleEndian ? "\"RFRB\""
                                                            : "null");
  }
  for (std::size_t i = 0; i < disk.partitions.size(); ++i) {
    const DiskPartition& partition = disk.partitions[i];
    const std::string letter = std::string(1, partition.letter) + ":";
    FatxCheckResult result;
    // `fatxHeader` runs parallel to `partitions`. Without a header nothing is checked, and
    // `result` keeps its initial values for the lines below.
    if (disk.fatxHeader[i]) {
      // The window shows the partition as a medium of its own, so the check counts offsets from
      // the partition's start.
      WindowMedium window(opened.medium, partition.offsetBytes, partition.sizeBytes);
      result = CheckFatx(window, kPartitionCheck);
      if (!result.outcome.ok()) return Fail(result.outcome, Side::Input);
    }
    // The cluster the check used; a header it could not trust, read in the disk's 512-byte sectors.
    const std::uint64_t clusterBytes =
        result.clusterBytes ? result.clusterBytes : std::uint64_t{result.header.sectorsPerCluster} * kDiskSectorBytes;
    const std::string verdict = CheckVerdictText(opened.Path() + " (" + letter + ")", result);
    // JSON writes null when the clusters were not walked, so a 0 there does mean a full volume.
    const std::uint32_t free = result.walked ? result.freeClusters : 0;
    if (json) {
      // The comma goes before each object but the first, which leaves none after the last.
      PrintOut("%s\n  {\"letter\": \"%c\", \"holds\": \"%s\", \"offsetBytes\": %" PRIu64 ", \"sizeBytes\": %" PRIu64
               ", \"clusterBytes\": %" PRIu64 ", \"fatx\": %s, \"consistent\": %s, \"verdict\": %s, "
               "\"freeBlocks\": %s}",
               i == 0 ? "" : ",", partition.letter, RoleName(partition.role), partition.offsetBytes,
               partition.sizeBytes, clusterBytes, result.signature ? "true" : "false",
               result.Consistent() ? "true" : "false", Json(verdict).c_str(),
               result.walked ? std::to_string(free).c_str() : "null");
      continue;
    }
    // A dash keeps the column filled when there is no FATX signature to give a cluster size.
    const std::string clusters = result.signature ? FormatSize(clusterBytes) + " clusters" : "-";
    PrintOut("%s  %-10s  at %12" PRIu64 "  %10s  %-14s  %s; %" PRIu32 " blocks free\n", letter.c_str(),
             RoleName(partition.role), partition.offsetBytes, FormatSize(partition.sizeBytes).c_str(),
             clusters.c_str(), verdict.c_str(), free);
  }
  // An empty list closes on the same line as "[]}".
  if (json) PrintOut("%s]}\n", disk.partitions.empty() ? "" : "\n");
  // Success means that the list was made; inconsistent volumes show in their verdicts, not in the
  // exit code.
  return kExitOk;
}

}  // namespace kallowen::cli
