// SPDX-License-Identifier: GPL-3.0-or-later
// write: the stick write of the window, with the checks, the question, the
// progress and the read-back that a command line wants.
#include <cstdio>
#include <functional>

#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/failure_text.h"
#include "cli/image_source.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "core/capacity_fit.h"
#include "core/image_kind.h"
#include "core/layout_writer.h"
#include "text/format_size.h"
#include "volume/drive_ops.h"
#include "volume/fatx_volume_check.h"
#include "volume/system_disk.h"
#include "volume/verify_stick.h"

namespace kallowen::cli {
namespace {

std::string Mb(StickCapacity capacity) { return std::to_string(Megabytes(capacity)) + " MB"; }

std::string Bytes(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// Chooses the capacity, or refuses one that does not suit the device.
std::optional<ExitCode> ChooseCapacity(const WriteOptions& options, std::uint64_t deviceBytes,
                                       const std::function<std::string()>& device, StickCapacity& chosen) {
  const std::optional<StickCapacity> suiting = CapacitySuiting(deviceBytes);
  const std::string need = "its allocation table needs " + Bytes(TableBytesFor(deviceBytes));
  if (!options.capacity) {  // auto
    if (suiting) {
      chosen = *suiting;
      return std::nullopt;
    }
    PrintError("no capacity suits " + device() + ": " + need +
               ", and the 32, 64, 128 and 256 MB layouts carry 4096, 8192, 16384 and 32768; " +
               (options.force ? "auto cannot choose, name a capacity" : "name a capacity and add --force") +
               " to write anyway");
    return kExitRefused;
  }
  chosen = *options.capacity;
  if (suiting != chosen && !options.force) {
    PrintError("the " + Mb(chosen) + " layout does not suit " + device() + ": " + need + ", which " +
               (suiting ? "is the " + Mb(*suiting) + " layout's" : "no layout carries") +
               "; add --force to write anyway");
    return kExitRefused;
  }
  return std::nullopt;
}

// What the read-back on the write's own claim found: the bytes, then the volume they make.
struct ReadBackFindings {
  bool done = false;
  VerifyResult verified;
  FatxCheckResult checked;
};

std::optional<ExitCode> ReportReadBack(const ReadBackFindings& found, const std::string& path) {
  if (!found.verified.outcome.ok()) return Fail(found.verified.outcome, Side::Input);
  if (!found.verified.matches) {
    PrintError("verify: " + path + " differs from what was written, first at byte " +
               std::to_string(found.verified.firstDifference));
    return kExitVerifyFailed;
  }
  return std::nullopt;
}

// Refuses an image that is no FATX volume unless forced; names a packed file.
std::optional<ExitCode> RefuseImageNotFatx(const WorkingImage& image, const WriteOptions& options) {
  const ImageKind kind = RecogniseImage(image.Bytes());
  if (kind == ImageKind::Fatx || options.force) return std::nullopt;
  PrintError(options.image + " does not start with \"FATX\"" + KindHint(kind) + "; add --force to write anyway");
  return kExitRefused;
}

std::optional<ExitCode> Confirm(const WriteOptions& options, const std::string& question) {
  if (options.yes) return std::nullopt;
  if (!StdinIsTerminal()) {
    PrintError("not confirmed: standard input is not a terminal; add --yes to write without asking");
    return kExitRefused;
  }
  PrintErr("%s\nEverything on it is overwritten from the first byte. Type yes to go on: ",
               question.c_str());
  std::fflush(stderr);
  const std::optional<std::string> answer = ReadAnswerLine();
  if (answer && (*answer == "yes" || *answer == "y" || *answer == "YES" || *answer == "Y")) return std::nullopt;
  PrintError("not confirmed; nothing was written");
  return kExitRefused;
}

}  // namespace

ExitCode RunWrite(const WriteOptions& options, const AccessContext& context) {
  WorkingImage image;
  if (const auto failed = LoadUsableImage(image, options.image)) return *failed;
  if (const auto refused = RefuseImageNotFatx(image, options)) return *refused;
  std::optional<DriveTarget> target = ResolveDriveOrReport(options.drive);
  if (!target) return kExitUsage;
  const std::string& path = target->volumePath;
  // Before the probe's hints (--force) and the question: the write's own open would refuse it anyway.
  if (IsSystemDiskFor(context, path)) return Fail(Outcome::Failure(Status::SystemDisk, path), Side::Output);

  // One open tells all a write needs: the signature, the medium (the write
  // refuses any other, a stick swapped meanwhile) and the size.
  WorkingImage signature;
  const ProbeResult probe = ProbeDrive(signature, path, context);
  if (!probe.outcome.ok()) return Fail(probe.outcome, Side::Input);
  if (probe.sizeBytes == 0) return Fail(Outcome::Failure(Status::SizeUnknown, path), Side::Input);
  if (!probe.isFatx && !options.force) {
    PrintError(path + " does not start with \"FATX\"; add --force to write anyway");
    return kExitRefused;
  }
  const std::uint64_t deviceBytes = probe.sizeBytes;
  // "/dev/sdb (61.9 MiB, Cruzer Blade)" for questions and refusals; the model
  // of a device named by path comes from the drive list, read only then.
  bool listed = target->listed.has_value();
  const auto device = [&] {
    if (!listed) {
      if (const auto found = ResolveDrive(path, ListDrives())) target->listed = found->listed;
      listed = true;
    }
    return DescribeDrive(*target, deviceBytes);
  };

  StickCapacity capacity = StickCapacity::Mb32;
  if (const auto refused = ChooseCapacity(options, deviceBytes, device, capacity)) return *refused;
  const std::uint64_t imageBytes = static_cast<std::uint64_t>(image.ImageSize());
  const std::uint64_t expanded = ExpandedSize(imageBytes, GapSize(capacity));
  if (expanded > deviceBytes && !options.force) {
    PrintError(device() + " is shorter than the " + Mb(capacity) + " layout of the image (" + Bytes(expanded) +
               "); add --force to write anyway");
    return kExitRefused;
  }
  if (const auto refused = Confirm(options, "Write " + options.image + " (" + FormatSize(imageBytes) +
                                                ") in the " + Mb(capacity) + " layout onto " + device() + "?")) {
    return *refused;
  }

  // WriteStick refuses a stick swapped in since the probe (the question may
  // have waited long). With --verify the read-back and the check run on the
  // write's own exclusive claim, before it is given up.
  ProgressMeter meter(StderrIsTerminal());
  ReadBackFindings found;
  const ReadBack readBack = [&](RawVolume& volume) {
    found.done = true;
    found.verified = VerifyStick(image, volume, capacity, &meter);
    // The bytes are right; whether they make a consistent volume that suits
    // this stick is what `check` tells, so the read-back ends with it.
    if (found.verified.outcome.ok() && found.verified.matches) found.checked = CheckVolume(volume);
  };
  const Outcome written = WriteStick(image, path, context, probe.medium, capacity, &meter,
                                     options.verify ? readBack : ReadBack{});
  if (!found.done && !written.ok()) return Fail(written, Side::Output);
  if (!options.verify) {
    PrintOut("wrote %s in the %s layout onto %s\n", Bytes(expanded).c_str(), Mb(capacity).c_str(), path.c_str());
    return kExitOk;
  }
  if (const auto failed = ReportReadBack(found, path)) return *failed;
  if (!written.ok()) return Fail(written, Side::Output);  // the close after the read-back
  PrintOut("wrote %s in the %s layout onto %s, verified; checking the volume on it:\n", Bytes(expanded).c_str(),
           Mb(capacity).c_str(), path.c_str());
  if (!found.checked.outcome.ok()) return Fail(found.checked.outcome, Side::Input);
  PrintCheckReport(path, found.checked, false);
  return CheckExitCode(found.checked);
}

}  // namespace kallowen::cli
