// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/contents_volume.h"

#include <cstdio>

#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/failure_text.h"
#include "cli/question.h"
#include "core/stdio_file.h"
#include "text/display_text.h"
#include "text/medium_contents_text.h"
#include "volume/medium_identify.h"
#include "volume/saves_root.h"

namespace kallowen::cli {
namespace {

// For a medium that is not a readable memory unit yet holds something:
// "xbox_hdd.img: not a FATX volume: it holds a console hard disk, not a
// memory unit", and for a damaged unit the check that says what is wrong.
std::string NotAUnitText(const std::string& path, const std::string& drive, const MediumContents& contents) {
  if (contents.kind == MediumKind::DamagedUnit) {
    // Quoted when it holds a space, so the suggested command can be pasted as one argument: my
    // unit.bin becomes "my unit.bin".
    const std::string typed = drive.find(' ') == std::string::npos ? drive : "\"" + drive + "\"";
    return path + ": holds a memory unit too damaged to read (kallowen-cli check " + typed + " lists what is wrong)";
  }
  return path + ": not a FATX volume: it holds " + ContentsText(contents) + ", not a memory unit";
}

}  // namespace

namespace {
// One choice for the whole process, not one per opened volume; ChoosePartition() sets it, and
// passing nothing clears it.
std::optional<char> chosenPartition;
}  // namespace

std::optional<char> ContentsVolume::ChosenPartition() { return chosenPartition; }
void ContentsVolume::ChoosePartition(std::optional<char> letter) { chosenPartition = letter; }

// Takes a letter with or without a colon and gives it in upper case: "e", "E" and "e:" all give
// 'E', while "", "ee" and ":" give nothing.
std::optional<char> PartitionLetter(const std::string& typed) {
  // The empty case must be ruled out first, since typed[0] is read below.
  if (typed.empty() || typed.size() > 2 || (typed.size() == 2 && typed[1] != ':')) return std::nullopt;
  const char letter = typed[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

std::string ContentsVolume::Unit() const {
  const auto& chosen = session.Partition();
  // With partition E chosen, disk.img reads "disk.img (E:)"; without one, the path stands alone.
  return chosen ? Path() + " (" + chosen->letter + ":)" : Path();
}

std::string ContentsVolume::Describe() {
  const auto& chosen = session.Partition();
  // The explicit std::string is needed: adding a char to a literal would move a pointer instead of
  // appending the letter.
  const std::string part = chosen ? std::string(" partition ") + chosen->letter + ":" : std::string();
  // An image file is named by its path, without reading the drive list.
  if (!isDevice) return Path() + part;
  // A target that came without its list entry is looked up here and the entry kept, so later calls
  // need no second search. This is why the method is not const.
  if (!target.listed) {
    if (const auto found = ResolveDrive(Path(), ListDrives())) target.listed = found->listed;
  }
  return DescribeDrive(target, medium.SizeBytes()) + part;
}

ExitCode FailPartition(const Outcome& outcome, const ContentsVolume& opened) {
  if (outcome.status == Status::NoSuchPartition) {
    std::string letters;
    // Builds the list for the message: partitions C and E give "C:, E:".
    for (const DiskPartition& p : opened.session.Disk().partitions) letters += (letters.empty() ? "" : ", ") + std::string(1, p.letter) + ":";
    // When no letter was asked for, the message names E.
    PrintError(opened.Path() + ": no partition " + std::string(1, opened.partition.value_or('E')) +
               ": on this console disk (it has " + (letters.empty() ? std::string("none") : letters) + ")");
    return ExitCodeFor(outcome, Side::Input);
  }
  return Fail(outcome, Side::Input);
}

bool EnterSavesFolder(ContentsVolume& opened, const std::string& drive, bool create, SavesFolder& folder,
                      ExitCode& failed) {
  folder = {};
  const auto& chosen = opened.session.Partition();
  // Without a chosen partition there is no saves folder to enter: this succeeds, leaving `folder`
  // at its defaults and the volume as it was.
  if (!chosen) return true;
  // Only a call that may create is refused; reading the saves on a system partition goes on.
  if (create && chosen->role == PartitionRole::System) {
    PrintError(opened.Unit() + ": the console's system partition; a saves command never changes it");
    failed = kExitRefused;
    return false;
  }
  SavesRoot root;
  if (const Outcome entered = EnterSavesRoot(opened.session, create, root); !entered.ok()) {
    failed = FailOnVolume(entered, drive, create ? Side::Output : Side::Input);
    return false;
  }
  folder.present = root.present;
  folder.created = root.created;
  return true;
}

bool OpenMedium(ContentsVolume& opened, const std::string& drive, VolumeMedium::Access access, ExitCode& failed) {
  std::optional<DriveTarget> target = ResolveDriveOrReport(drive);
  if (!target) {
    // ResolveDriveOrReport has already printed the error, so only the exit code is left to set.
    failed = kExitUsage;
    return false;
  }
  return OpenMediumAt(opened, std::move(*target), access, failed);
}

bool OpenMediumAt(ContentsVolume& opened, DriveTarget target, VolumeMedium::Access access, ExitCode& failed,
                  bool choosePartition) {
  // Stored first, because the steps below ask `opened` for its path.
  opened.target = std::move(target);
  // Anything but a regular file counts as a device, and ConfirmChange asks only for devices. A
  // listed drive is accepted without looking at its path.
  opened.isDevice = opened.target.listed.has_value() || KindOfPath(opened.Path()) != StdioFile::Kind::Regular;
  if (const Outcome outcome = opened.session.OpenMedium(opened.Path(), access); !outcome.ok()) {
    // The hook may report the failure in its own words: a code from it ends the matter, nothing
    // lets the usual message follow. It gets false here, where the medium did not open, and true
    // in OpenContentsFor, where it opened but holds no FATX volume.
    if (opened.sayNotAUnit) {
      if (const std::optional<ExitCode> said = opened.sayNotAUnit(false)) {
        failed = *said;
        return false;
      }
    }
    failed = Fail(outcome, access == VolumeMedium::Access::Change ? Side::Output : Side::Input);
    return false;
  }
  // A caller that passes false gets the open medium with no partition chosen.
  if (!choosePartition) return true;
  if (const Outcome chosen = opened.session.ChoosePartition(opened.partition); !chosen.ok()) {
    failed = FailPartition(chosen, opened);
    return false;
  }
  return true;
}

bool OpenContents(ContentsVolume& opened, const std::string& drive, bool forChange, ExitCode& failed) {
  return OpenContentsFor(opened, drive, forChange ? FatxVolume::Mode::Change : FatxVolume::Mode::Read, failed);
}

bool OpenContentsFor(ContentsVolume& opened, const std::string& drive, FatxVolume::Mode mode, ExitCode& failed) {
  // Repair writes too, so every mode but Read opens the medium for change.
  const bool change = mode != FatxVolume::Mode::Read;
  if (!OpenMedium(opened, drive, change ? VolumeMedium::Access::Change : VolumeMedium::Access::Read, failed)) {
    return false;
  }
  // Comes after OpenMedium, which has also settled the partition by now.
  const Outcome outcome = opened.session.OpenVolume(mode);
  if (outcome.status == Status::DamagedNotChanged) {
    // Only lost clusters are repairable, and they are no reason to refuse: the
    // check, not a repair, is what helps here.
    const Outcome where = OnVolume(outcome, drive);
    PrintError(where.path + ": " + Reason(where, Side::Output) + " (kallowen-cli check " + drive +
               " lists what is wrong)");
    failed = ExitCodeFor(where, Side::Output);
    return false;
  }
  if (outcome.status == Status::NotFatx) {
    // Rebuilt around Unit(), so the message names the partition as well as the path.
    const Outcome notFatx = Outcome::Failure(Status::NotFatx, opened.Unit());
    if (opened.sayNotAUnit) {
      if (const std::optional<ExitCode> said = opened.sayNotAUnit(true)) {
        failed = *said;
        return false;
      }
    }
    // A repair gets the plain failure, with no look at the contents and no advice to format.
    if (mode == FatxVolume::Mode::Repair) {
      failed = Fail(notFatx, Side::Input);
      return false;
    }
    // A blank stick or a new file wants a volume before anything goes on it;
    // one that holds something else is said to, never sent to format.
    const MediumContents contents = IdentifyMedium(opened.medium, opened.Path(), opened.isDevice);
    if (contents.outcome.ok() && contents.kind != MediumKind::Empty && contents.kind != MediumKind::Zeros) {
      PrintError(NotAUnitText(opened.Path(), drive, contents));
    } else {
      const std::string typed = drive.find(' ') == std::string::npos ? drive : "\"" + drive + "\"";
      PrintError(DescribeFailure(notFatx, Side::Input) + "; format it first with kallowen-cli format " + typed);
    }
    // Both messages end in the same exit code, so a script sees one result whatever the wording.
    failed = ExitCodeFor(notFatx, Side::Input);
    return false;
  }
  if (!outcome.ok()) {
    failed = Fail(outcome, Side::Input);
    return false;
  }
  return true;
}

std::optional<ExitCode> ConfirmChange(const ContentsVolume& opened, bool yes, const std::string& question) {
  // Nothing returned means go ahead; a value is the exit code the command must return at once,
  // before it writes. Image files are changed without a question.
  if (!opened.isDevice) return std::nullopt;
  return AskBeforeLosing(yes, question,
                         "standard input is not a terminal; add --yes to change the drive without asking");
}

Outcome OnVolume(Outcome outcome, const std::string& drive) {
  // Drive f and path /a become "f:/a"; statuses about other paths keep theirs. Apply this once per
  // outcome, as a second pass would add the prefix again.
  if (NamesAVolumePath(outcome.status)) outcome.path = drive + ":" + EscapeForDisplay(outcome.path);
  return outcome;
}

ExitCode FailOnVolume(const Outcome& outcome, const std::string& drive, Side side) {
  return Fail(OnVolume(outcome, drive), side);
}

namespace {
// Process-wide, and it matters only for a check that ends in kExitOk: that prints a short verdict
// unless this is set. Any other result gets the full report.
bool wholeCheckReports = false;
}  // namespace

void ReportWholeChecks(bool whole) { wholeCheckReports = whole; }

ExitCode CloseAndCheck(ContentsVolume& opened) {
  FatxCheckResult result;
  // A failure here counts against the output side, since this step finishes the command's own
  // change.
  if (const Outcome finished = opened.session.FinishAndCheck(result); !finished.ok()) {
    return Fail(finished, Side::Output);
  }
  if (!result.outcome.ok()) {
    PrintOut("checking the volume on %s:\n", opened.Unit().c_str());
    // Flushed so that the heading is out before the failure text that follows it.
    std::fflush(stdout);
    return Fail(result.outcome, Side::Input);
  }
  // The check decides the exit code: a command whose change succeeded still returns the check's
  // code when that is not kExitOk.
  const ExitCode code = CheckExitCode(result);
  if (code == kExitOk && !wholeCheckReports) {
    PrintCheckVerdict(opened.Unit(), result);
    return code;
  }
  PrintOut("checking the volume on %s:\n", opened.Unit().c_str());
  PrintCheckReport(opened.Unit(), result, false);
  return code;
}

std::string StampText(FatxStamp stamp) {
  const CivilTime t = stamp.ToCivil();
  char text[32];
  // Zero padding gives 19 characters for a four-digit year, as in 2004-03-09 07:05:00, so columns
  // align and the text sorts by time. It holds nothing that JSON would need escaped.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace kallowen::cli
