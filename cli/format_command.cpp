// SPDX-License-Identifier: GPL-3.0-or-later
// format: a blank memory-unit volume over a whole drive, or an image file of
// the size asked for.
#include <cctype>
#include <cstdio>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/contents_commands.h"
#include "cli/contents_volume.h"
#include "cli/failure_text.h"
#include "core/host_path.h"
#include "cli/question.h"
#include "core/contents/medium_contents.h"
#include "core/qcow2/qcow2_header.h"
#include "core/stdio_file.h"
#include "text/format_size.h"
#include "text/medium_contents_text.h"
#include "volume/console_disk_probe.h"
#include "volume/medium_identify.h"

namespace kallowen::cli {
namespace {

// "8M", "8MiB", "64000000", "1G", "8MB" (powers of 1000 where a B follows the letter alone).
std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Needs a leading digit, so "M" alone fails. Fifteen digits fit in 64 bits, which keeps stoull
  // from throwing out of range.
  if (digits == 0 || digits > 15) return std::nullopt;
  const std::uint64_t number = std::stoull(text.substr(0, digits));
  std::string unit = text.substr(digits);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.empty()) return number;
  const std::string letters = "KMGT";
  // The position in the letters gives the power: K is 0, M is 1. Input such as "1.5M" fails here,
  // as the unit then starts with a point.
  const std::size_t power = letters.find(unit[0]);
  if (power == std::string::npos) return std::nullopt;
  const std::string rest = unit.substr(1);
  std::uint64_t base = 0;
  if (rest.empty() || rest == "IB") base = 1024;
  if (rest == "B") base = 1000;
  if (base == 0) return std::nullopt;
  std::uint64_t bytes = number;
  // Runs power + 1 times: "8M" is 8 * 1024 * 1024 = 8388608, while "8MB" is 8 * 1000 * 1000 =
  // 8000000, which RunFormat turns down as below the minimum.
  for (std::size_t i = 0; i <= power; ++i) bytes *= base;
  return bytes;
}

// What `path`, an image file, holds, read before anything changes it.
MediumContents ContentsOfImage(const std::string& path, const AccessContext& context) {
  VolumeMedium medium;
  if (const Outcome opened = medium.Open(path, VolumeMedium::Access::Read, context); !opened.ok()) {
    MediumContents failed;
    failed.outcome = opened;
    return failed;
  }
  MediumContents contents = IdentifyMedium(medium, path, false);
  (void)medium.Close();
  return contents;
}

// A console hard disk is never formatted whole as one memory unit, --yes or not.
ExitCode RefuseConsoleDisk(const std::string& path) {
  PrintError(path + " holds a console hard disk: it is never formatted whole as one memory unit, not even with "
                    "--yes; format one partition (--partition LETTER; kallowen-cli partitions lists them) or lay "
                    "it out anew (--hard-disk); nothing written");
  return kExitRefused;
}

// Formatting loses what the medium holds: asked, unless --yes; without an
// answer refused, nothing changed.
std::optional<ExitCode> AskAboutContents(bool yes, const std::string& path, const MediumContents& contents,
                                         const std::string& question) {
  const std::string held = path + " holds " + ContentsText(contents);
  return AskBeforeLosing(yes, held + ". " + question,
                         held + " and standard input is not a terminal; add --yes to format it anyway");
}

bool StartsAsQcow2File(const std::string& path) {
  StdioFile file;
  std::uint8_t magic[4] = {};
  const bool read = file.Open(path, "rb").ok() && file.ReadAt(0, magic).ok();
  (void)file.Close();
  return read && StartsAsQcow2(magic);
}

}  // namespace

ExitCode RunFormat(const ContentsOptions& options, const AccessContext& context) {
  std::optional<DriveTarget> target = ResolveDriveOrReport(options.drive);
  if (!target) return kExitUsage;
  const std::string path = target->volumePath;
  const StdioFile::Kind kind = KindOfPath(path);
  const bool isDevice = target->listed.has_value() || (kind != StdioFile::Kind::Regular && kind != StdioFile::Kind::Missing);
  // A folder is neither: said before --size is read as meant for a drive.
  if (kind == StdioFile::Kind::Directory) return Fail(Outcome::Failure(Status::NotAByteStream, path), Side::Output);
  std::optional<std::uint64_t> size;
  if (options.size) {
    if (isDevice) {
      PrintError("--size is for image files: a drive is formatted over all of it");
      return kExitUsage;
    }
    size = ParseSize(*options.size);
    if (!size || *size < kFatxMinFormatBytes || *size > kFatxMaxFormatBytes) {
      PrintError("--size '" + *options.size + "': a memory unit holds 8M (8388608 bytes) up to 64T");
      return kExitUsage;
    }
  }
  // A console disk: one partition, or the whole laid out anew; never one memory unit.
  if (options.hardDisk || ContentsVolume::ChosenPartition()) {
    return RunFormatDisk(options, context, std::move(*target), size);
  }
  if (kind != StdioFile::Kind::Missing) {
    if (const ConsoleDisk disk = ProbeConsoleDisk(path, context); disk.isConsoleDisk || disk.locked) {
      return RefuseConsoleDisk(path);
    }
  }
  // A qcow2 image's file is no guest disk: its size is QEMU's to change (qemu-img resize).
  if (size && kind == StdioFile::Kind::Regular && StartsAsQcow2File(path)) {
    PrintError("--size is for raw image files: a qcow2 image keeps its disk's size (qemu-img resize changes it)");
    return kExitUsage;
  }
  // An image file is looked at before --size changes it: what it holds is
  // named in the question, and only what loses nothing is formatted unasked.
  if (!isDevice && kind == StdioFile::Kind::Regular) {
    std::error_code error;
    const std::uint64_t existing = std::filesystem::file_size(HostPath(path), error);
    // A qcow2 file is not its disk: the disk's own size is checked once it is opened.
    if (!size && !error && !StartsAsQcow2File(path) &&
        (existing < kFatxMinFormatBytes || existing > kFatxMaxFormatBytes)) {
      return Fail(Outcome::Failure(Status::BadMediumSize, path), Side::Output);
    }
    const MediumContents contents = ContentsOfImage(path, context);
    if (!contents.outcome.ok()) return Fail(contents.outcome, Side::Input);
    if (contents.kind == MediumKind::ConsoleDisk) return RefuseConsoleDisk(path);
    if (!FormatLosesNothing(contents)) {
      if (const auto refused = AskAboutContents(options.yes, path, contents, "Format it? Everything on it is lost.")) {
        return *refused;
      }
    }
  }
  if (!isDevice && (kind == StdioFile::Kind::Missing || size)) {
    // The file is made, or brought to the size asked for, before it is opened as a medium.
    if (kind == StdioFile::Kind::Missing) {
      StdioFile created;
      if (const Outcome outcome = created.Open(path, "w+b"); !outcome.ok()) return Fail(outcome, Side::Output);
      if (const Outcome outcome = created.Close(); !outcome.ok()) return Fail(outcome, Side::Output);
    }
    std::error_code error;
    std::filesystem::resize_file(HostPath(path), size.value_or(kFatxMinFormatBytes), error);
    if (error) return Fail(Outcome::Failure(Status::WriteFailed, path, error.value()), Side::Output);
  }

  ContentsVolume opened(context);
  ExitCode failed = kExitOk;
  if (!OpenMediumAt(opened, std::move(*target), VolumeMedium::Access::Change, failed)) return failed;
  const std::uint64_t bytes = opened.medium.SizeBytes();
  if (bytes < kFatxMinFormatBytes || bytes > kFatxMaxFormatBytes) {
    return Fail(Outcome::Failure(Status::BadMediumSize, path), Side::Output);
  }
  // A drive is always asked about (its bytes are sampled, not read end to
  // end), the question naming what it holds.
  if (opened.isDevice) {
    const MediumContents contents = IdentifyMedium(opened.medium, path, true);
    if (!contents.outcome.ok()) return Fail(contents.outcome, Side::Input);
    if (contents.kind == MediumKind::ConsoleDisk) return RefuseConsoleDisk(path);
    if (const auto refused = AskAboutContents(options.yes, path, contents,
                                              "Format " + opened.Describe() +
                                                  " as a memory unit? Everything on it is lost.")) {
      return *refused;
    }
  }
  if (const Outcome outcome = FormatFatx(opened.medium); !outcome.ok()) {
    return Fail(outcome.path.empty() ? Outcome::Failure(outcome.status, path, outcome.osError) : outcome, Side::Output);
  }
  const FatxGeometry geometry = FatxGeometryFor(bytes);
  PrintOut("formatted %s: a memory unit of %llu bytes (%s), 16 KiB clusters, an allocation table of %llu bytes "
           "of %u-bit entries, %u clusters free (%s)\n",
           path.c_str(), static_cast<unsigned long long>(bytes), FormatSize(bytes).c_str(),
           static_cast<unsigned long long>(geometry.tableBytes), static_cast<unsigned>(geometry.entryBytes * 8),
           geometry.lastCluster - 1,
           FormatSize(std::uint64_t{geometry.lastCluster - 1} * geometry.clusterBytes).c_str());
  return CloseAndCheck(opened);
}

}  // namespace kallowen::cli
