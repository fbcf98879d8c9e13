// SPDX-License-Identifier: GPL-3.0-or-later
// format on a console disk: one partition (--partition), or a blank retail
// disk laid out whole (--hard-disk). A disk is never one memory unit.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/console_output.h"
#include "cli/contents_commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "cli/question.h"
#include "core/disk/format_disk.h"
#include "core/host_path.h"
#include "core/stdio_file.h"
#include "text/format_size.h"

namespace kallowen::cli {
namespace {

// The partitions the disk's map names: its own table, or the retail map of its size.
std::vector<DiskPartition> MapOf(ContentsVolume& opened, const ConsoleDisk& disk) {
  // A recognised console disk is taken at its word. Otherwise a partition list that was read
  // without error still wins over the computed one, and the retail map for the medium's size is
  // the fallback, which is what lets one partition be formatted on a blank image.
  if (disk.isConsoleDisk) return disk.partitions;
  return disk.outcome.ok() && !disk.partitions.empty() ? disk.partitions : RetailPartitions(opened.medium.SizeBytes());
}

// An empty result means go ahead; a value is the exit code the caller must return at once. An
// image file that held nothing skips the question, while a device is asked about whatever it
// holds.
std::optional<ExitCode> Ask(const ContentsVolume& opened, bool yes, const std::string& what, bool holdsAVolume) {
  if (!opened.isDevice && !holdsAVolume) return std::nullopt;
  return AskBeforeLosing(yes, what + "? Everything on it is lost.",
                         "standard input is not a terminal; add --yes to format it anyway");
}

// Reads the disk's map, finds the letter in it, asks, and only then writes, so a locked disk, a
// failed read or an unknown letter ends the command with the medium untouched.
ExitCode FormatOnePartition(ContentsVolume& opened, const ContentsOptions& options, char letter, bool existed) {
  const ConsoleDisk disk = ReadConsoleDisk(opened.medium);
  // Tested before the general outcome so that a lock is reported as DiskLocked, whatever status
  // the read itself gave.
  if (disk.locked) return Fail(Outcome::Failure(Status::DiskLocked, opened.Path(), disk.outcome.osError), Side::Input);
  if (!disk.outcome.ok()) return Fail(disk.outcome, Side::Input);
  const std::vector<DiskPartition> map = MapOf(opened, disk);
  // Points into `map`, which must stay alive and unchanged until the last use of `chosen` below.
  const DiskPartition* chosen = nullptr;
  for (const DiskPartition& partition : map) {
    if (partition.letter == letter) chosen = &partition;
  }
  if (chosen == nullptr) {
    PrintError(opened.Path() + ": no partition " + std::string(1, letter) + ": on " +
               (disk.isConsoleDisk ? "this console disk" : "a disk of this size (a console disk holds 8004132864 bytes or more)"));
    return kExitNotFatx;
  }
  const std::string name = opened.Path() + " (" + std::string(1, letter) + ":)";
  if (const auto refused = Ask(opened, options.yes, "Format partition " + std::string(1, letter) + ": of " + opened.Describe(),
                               existed)) {
    return *refused;
  }
  // A failure that carries no path gets the medium's, so that the message can name what failed;
  // its status and system error number are kept.
  if (const Outcome outcome = FormatPartition(opened.medium, *chosen); !outcome.ok()) {
    return Fail(outcome.path.empty() ? Outcome::Failure(outcome.status, opened.Path(), outcome.osError) : outcome,
                Side::Output);
  }
  const FatxGeometry geometry = FatxGeometryFor(chosen->sizeBytes);
  PrintOut("formatted %s: a partition of %" PRIu64 " bytes (%s) at byte %" PRIu64 ", 16 KiB clusters, an allocation "
           "table of %" PRIu64 " bytes of %u-bit entries, %u clusters free\n",
           name.c_str(), chosen->sizeBytes, FormatSize(chosen->sizeBytes).c_str(), chosen->offsetBytes,
           geometry.tableBytes, static_cast<unsigned>(geometry.entryBytes * 8), geometry.lastCluster - 1);
  // The medium was opened without a partition, so one is picked here, after the write, before
  // CloseAndCheck runs.
  if (const Outcome picked = opened.session.ChoosePartition(letter); !picked.ok()) return FailPartition(picked, opened);
  return CloseAndCheck(opened);
}

// Unlike FormatOnePartition, this goes on when the old map cannot be read, since the new layout
// does not use it; only a lock stops it.
ExitCode FormatWholeDisk(ContentsVolume& opened, const ContentsOptions& options, bool existed) {
  const ConsoleDisk disk = ReadConsoleDisk(opened.medium);
  if (disk.locked) return Fail(Outcome::Failure(Status::DiskLocked, opened.Path(), disk.outcome.osError), Side::Input);
  if (const auto refused = Ask(opened, options.yes, "Lay out a blank console disk on " + opened.Describe(), existed)) {
    return *refused;
  }
  std::vector<DiskPartition> formatted;
  if (const Outcome outcome = FormatConsoleDisk(opened.medium, formatted); !outcome.ok()) {
    // The message promises that nothing was written, which relies on FormatConsoleDisk checking
    // the size before its first write.
    if (outcome.status == Status::BadMediumSize) {
      PrintError(opened.Path() + ": too small for a console disk (" + std::to_string(kRetailDiskBytes) +
                 " bytes or more); nothing written");
      return kExitRefused;
    }
    return Fail(outcome.path.empty() ? Outcome::Failure(outcome.status, opened.Path(), outcome.osError) : outcome,
                Side::Output);
  }
  for (const DiskPartition& partition : formatted) {
    PrintOut("formatted %s %c: %" PRIu64 " bytes (%s) at byte %" PRIu64 "\n", opened.Path().c_str(), partition.letter,
             partition.sizeBytes, FormatSize(partition.sizeBytes).c_str(), partition.offsetBytes);
  }
  if (const Outcome picked = opened.session.ChoosePartition('E'); !picked.ok()) return FailPartition(picked, opened);
  return CloseAndCheck(opened);
}

}  // namespace

// RunFormat calls this only with --hard-disk or a chosen partition, and passes a size only for
// image files.
ExitCode RunFormatDisk(const ContentsOptions& options, const AccessContext& context, DriveTarget target,
                       std::optional<std::uint64_t> size) {
  // Copied because `target` is moved from when the medium is opened.
  const std::string path = target.volumePath;
  // Against the 8004132864 bytes FormatOnePartition quotes, 8GB (8000000000) is too small and 8G
  // (8589934592) is enough.
  if (options.hardDisk && size && *size < kRetailDiskBytes) {
    PrintError("--size '" + options.size.value_or("") + "': a console disk holds " + std::to_string(kRetailDiskBytes) +
               " bytes or more");
    return kExitUsage;
  }
  // An image that holds anything is asked about, as a drive always is.
  const bool existed = KindOfPath(path) == StdioFile::Kind::Regular && HostFactsOf(path).sizeBytes > 0;
  // `existed` has to be worked out before this step: afterwards even a new file has a size above
  // zero and would be asked about.
  if (KindOfPath(path) == StdioFile::Kind::Missing || size) {
    // A new disk image is sparse: only what the formats write takes room.
    if (KindOfPath(path) == StdioFile::Kind::Missing) {
      StdioFile created;
      if (const Outcome outcome = created.Open(path, "w+b"); !outcome.ok()) return Fail(outcome, Side::Output);
      if (const Outcome outcome = created.Close(); !outcome.ok()) return Fail(outcome, Side::Output);
    }
    std::error_code error;
    // Without --size only a missing file gets here, and it becomes a disk of the retail size, also
    // when just one partition is to be formatted.
    std::filesystem::resize_file(HostPath(path), size.value_or(kRetailDiskBytes), error);
    if (error) return Fail(Outcome::Failure(Status::WriteFailed, path, error.value()), Side::Output);
  }
  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenMediumAt(opened, std::move(target), VolumeMedium::Access::Change, failed, /*choosePartition=*/false)) {
    return failed;
  }
  // --hard-disk wins if a partition was chosen too. Without it, the dereference below relies on
  // RunFormat having seen a chosen partition.
  if (options.hardDisk) return FormatWholeDisk(opened, options, existed);
  return FormatOnePartition(opened, options, *ContentsVolume::ChosenPartition(), existed);
}

}  // namespace kallowen::cli
