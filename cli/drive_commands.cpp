// SPDX-License-Identifier: GPL-3.0-or-later
// drives, probe, geometry and dump: the commands that only read a drive.
#include <cstdio>

#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/failure_text.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "core/image_file.h"
#include "text/display_text.h"
#include "text/geometry_report.h"
#include "volume/console_disk_probe.h"
#include "volume/geometry.h"
#include "volume/drive_ops.h"

namespace kallowen::cli {
namespace {

// A JSON string: quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 each replaced by U+FFFD, so the whole stays valid JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The header has no step because each branch moves `at` itself: by one for a stray byte or a
  // single-byte character, by `length` for a longer sequence. A new branch must advance too, or
  // the loop never ends.
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      // Written as the six ASCII characters of the escape. Only one byte is skipped, so a valid
      // character right after a stray byte is still found.
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(text, at, length);
      at += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
    ++at;
  }
  return out + "\"";
}

}  // namespace

// Anything that does not look like a drive letter is passed on as a path without a look at the
// list, so a missing file shows only when it is opened. An empty result means the error is already
// printed; callers just return kExitUsage.
std::optional<DriveTarget> ResolveDriveOrReport(const std::string& argument) {
  if (!LooksLikeDriveLetter(argument)) return DriveTarget{argument, std::nullopt};
  std::optional<DriveTarget> target = ResolveDrive(argument, ListDrives());
  if (!target) {
    PrintError("no drive \"" + argument + "\" in the drive list (see `kallowen-cli drives`; write ./" +
               argument + " for a file of that name)");
  }
  return target;
}

// A drive that cannot be probed does not end the listing: its failure goes into its own entry, and
// the exit code stays kExitOk.
ExitCode RunDrives(bool json, const AccessContext& context) {
  const DriveList list = ListDrives();
  if (json) PrintOut("[");
  bool first = true;
  for (const Drive& drive : list.drives) {
    WorkingImage scratch;
    const ProbeResult probe = ProbeDrive(scratch, drive.volumePath, context);
    // A drive with no volume at its start may be a console disk, or a locked one.
    ConsoleDisk disk;
    // `isFatx` is tested rather than the outcome, so a drive whose probe failed is looked at too;
    // a locked disk, which answers no read, could not be recognised otherwise.
    if (!probe.isFatx) disk = ProbeConsoleDisk(drive.volumePath, context);
    if (json) {
      // A drive without a letter (a Windows physical drive) is named by its device alone.
      const std::string letter = drive.letter != 0 ? "\"" + std::string(1, drive.letter) + "\"" : "null";
      // The object stays open for the optional members below. "fatx" has three values: null means
      // the probe failed and nothing is known, false that it read the drive and found no FATX.
      PrintOut("%s\n  {\"letter\": %s, \"device\": %s, \"name\": %s, \"model\": %s, "
               "\"sizeBytes\": %llu, \"text\": %s, \"fatx\": %s",
               first ? "" : ",", letter.c_str(), JsonString(drive.volumePath).c_str(),
               JsonString(drive.name).c_str(), JsonString(drive.model).c_str(),
               static_cast<unsigned long long>(drive.sizeBytes), JsonString(drive.text).c_str(),
               !probe.outcome.ok() ? "null" : probe.isFatx ? "true" : "false");
      if (!probe.outcome.ok()) {
        PrintOut(", \"error\": %s", JsonString(DescribeFailure(probe.outcome, Side::Input)).c_str());
      }
      // Both members are left out for a FATX drive, so a reader of the JSON must allow for their
      // absence.
      if (!probe.isFatx) {
        PrintOut(", \"consoleDisk\": %s, \"locked\": %s", disk.isConsoleDisk ? "true" : "false",
                 disk.locked ? "true" : "false");
      }
      if (drive.systemDisk) PrintOut(", \"systemDisk\": true");
      PrintOut("}");
    } else {
      // The order decides: a locked disk may also have a failed probe, and testing the outcome
      // first would report it as merely unreadable.
      const std::string fatx = disk.locked          ? "console disk, locked (reads fail until it is unlocked)"
                               : disk.isConsoleDisk ? "console disk (kallowen-cli partitions lists it)"
                               : !probe.outcome.ok() ? "unreadable (" + Reason(probe.outcome, Side::Input) + ")"
                               : probe.isFatx        ? "FATX"
                                                     : "no FATX";
      // Read like any other drive, but never written: say so before anyone tries.
      PrintOut("%s  %s%s\n", drive.text.c_str(), fatx.c_str(),
               drive.systemDisk ? ", the disk this system runs from (never written)" : "");
    }
    first = false;
  }
  // An empty list gives `[]` on one line; otherwise the bracket goes on a line of its own after
  // the last object.
  if (json) PrintOut("%s]\n", list.drives.empty() ? "" : "\n");
  return kExitOk;
}

ExitCode RunProbe(const std::string& argument, const AccessContext& context) {
  const std::optional<DriveTarget> target = ResolveDriveOrReport(argument);
  if (!target) return kExitUsage;
  WorkingImage scratch;
  const ProbeResult probe = ProbeDrive(scratch, target->volumePath, context);
  if (!probe.outcome.ok()) return Fail(probe.outcome, Side::Input);
  PrintOut("%s: %s\n", target->volumePath.c_str(), probe.isFatx ? "FATX" : "no FATX");
  // "no FATX" is an answer, not a failure: it goes to standard output, and only the exit code, 1
  // instead of 0, tells a script.
  return probe.isFatx ? kExitOk : kExitNotFatx;
}

ExitCode RunGeometry(const std::string& argument, const AccessContext& context) {
  const std::optional<DriveTarget> target = ResolveDriveOrReport(argument);
  if (!target) return kExitUsage;
  const GeometryReport report = ShowGeometry(target->volumePath, context);
  if (report.ok) {
    for (const std::string& line : report.lines) PrintOut("%s\n", line.c_str());
    return kExitOk;
  }
  PrintOut("%s\n", kCannotDetermineGeometry);
  // Standard output may be buffered; flushed here, its line comes before the error that follows
  // when both go to one place.
  std::fflush(stdout);
  // The report has no reason; an open of the volume tells whether it is there at all.
  RawVolume volume;
  if (const Outcome opened = volume.Open(target->volumePath, RawVolume::Access::Read, context); !opened.ok()) {
    return Fail(opened, Side::Input);
  }
  // Reached only when the volume opens, so there is no failed Outcome to describe and the message
  // is written out here.
  PrintError(target->volumePath + ": the system reports no geometry for it");
  return kExitCannotRead;
}

// The image is read whole into memory and its length checked before OUT is written, so a failed or
// too short read leaves an existing OUT as it was.
ExitCode RunDump(const std::string& argument, const std::string& out, std::uint64_t bytes,
                 const AccessContext& context) {
  const std::optional<DriveTarget> target = ResolveDriveOrReport(argument);
  if (!target) return kExitUsage;
  if (const Outcome distinct = CheckOutputIsNotInput(target->volumePath, out); !distinct.ok()) {
    return Fail(distinct, Side::Output);
  }
  WorkingImage image;
  ProgressMeter meter(StderrIsTerminal());
  if (const Outcome read = ReadDrive(image, target->volumePath, context, 0, bytes, &meter); !read.ok()) {
    return Fail(read, Side::Input);
  }
  const std::uint64_t got = static_cast<std::uint64_t>(image.ImageSize());
  if (got < HeadSize) {
    PrintError(target->volumePath + ": holds only " + std::to_string(got) + " bytes; a dump takes at least " +
               std::to_string(HeadSize));
    return kExitCannotRead;
  }
  // RunConvert passes the gap for a stick's capacity as the last argument; a dump asks for none.
  if (const Outcome written = WriteImage(image, out, 0); !written.ok()) {
    return Fail(written, Side::Output);
  }
  // A medium shorter than asked for is no failure. With 16 MiB asked of an 8 MiB image, the note
  // and the closing line both say 8388608 bytes, and the exit code is kExitOk.
  if (got < bytes) {
    PrintErr("kallowen-cli: note: %s ends after %llu bytes; dumped those\n",
                 target->volumePath.c_str(), static_cast<unsigned long long>(got));
  }
  PrintOut("wrote the first %llu bytes of %s into %s\n", static_cast<unsigned long long>(got),
           target->volumePath.c_str(), out.c_str());
  return kExitOk;
}

}  // namespace kallowen::cli
