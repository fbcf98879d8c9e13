#include "cli/failure_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "cli/console_output.h"
#include "cli/host_drive.h"
#include "cli/terminal.h"
#include "core/stdio_file.h"
#include "core/system_error_text.h"
#include "text/display_text.h"
#include "text/format_size.h"
#include "volume/drive_list.h"

namespace kallowen::cli {

std::string OsReason(const Outcome& outcome) { return SystemErrorText(outcome); }

namespace {

// "cannot open PATH" reads best for actions, "PATH: in use" for states.
struct Wording {
  bool pathFirst;
  const char* text;
  const char* after = "";  // what follows the path, before the system's reason
};

// The disk service's answers for a device node the user has no right to.
constexpr const char* kServiceRefused = " (the system's disk service refused)";
// A command lets the service ask where standard input is a terminal (cli/device_access.h).
const char* PasswordWanted() {
  return StdinIsTerminal()
             ? " (the system's disk service refused: it wants a password, and no authentication agent could"
               " ask for one)"
             : " (the system's disk service refused: it wants a password, and without a terminal nobody is"
               " asked; run the command on a terminal)";
}

Wording WordingFor(Status status, Side side) {
  switch (status) {
    case Status::Ok: return {true, "done"};
    case Status::NoImage: return {true, "too short for an image (fewer than 8192 bytes)"};
    case Status::OpenFailed: return {false, side == Side::Input ? "cannot open" : "cannot open for writing"};
    case Status::NotAByteStream: return {true, "not a file or a drive"};
    case Status::TooLarge: return {true, "too large (2 GiB or more)"};
    case Status::ReadFailed: return {false, "cannot read"};
    case Status::SeekFailed: return {false, "cannot seek in"};
    case Status::WriteFailed: return {false, "cannot write"};
    case Status::FlushFailed: return {false, "cannot flush to the device"};
    case Status::ReplaceFailed: return {false, "cannot replace"};
    case Status::DeviceBusy: return {true, "in use (mounted, or opened exclusively elsewhere)"};
    case Status::SystemDisk:
      return {true, "the disk this system runs from (or on it): Kallowen does not write to it; nothing written"};
    case Status::MediumChanged: return {true, "medium changed since it was probed; nothing written"};
    case Status::TargetIsDevice:
      return {true, "is a drive, not an image file; nothing written (use `kallowen-cli write` to write onto a stick)"};
    case Status::SameFile: return {true, "is the input file itself; nothing written"};
    case Status::LengthUnknown:
      return {true, "reports a length of 0 but has content (a file the system makes up, as in /proc); "
                    "copy it into a regular file first"};
    case Status::NotAuthorized: return {false, "not authorised to open", kServiceRefused};
    case Status::AuthorizationNeeded: return {false, "not authorised to open", PasswordWanted()};
    case Status::SizeUnknown: return {false, "cannot tell the size of"};
    case Status::CannotCreateInFolder: return {false, "cannot create a file in"};
    case Status::DiskServiceNoAnswer: return {true, "the disk service did not answer"};
    case Status::DiskServiceGone: return {true, "the disk service went away before it answered"};
    case Status::NameNotUtf8: return {true, "not a UTF-8 name, and the system takes no other; nothing opened"};
    case Status::NotFatx: return {true, "not a FATX volume (no \"FATX\" or no 16 KiB clusters)"};
    case Status::VolumeDamaged:
      return {true, "damaged: its clusters run past the volume, into free space or in a loop (see `kallowen-cli check`)"};
    case Status::ReadOnlyVolume: return {true, "opened for reading only"};
    case Status::BadMediumSize: return {true, "no size for a FATX volume (8 MiB up to 64 TiB)"};
    case Status::NotFound: return {true, "no such file or folder"};
    case Status::AlreadyExists: return {true, "already there (add --replace to replace a file)"};
    case Status::BadName:
      return {true, "not a name FATX allows (1 to 42 letters, digits, spaces and ! # $ % & ' ( ) - . @ [ ] ^ _ ` { } ~)"};
    case Status::PathTooLong: return {true, "path longer than FATX allows (240 bytes)"};
    case Status::NotAFolder: return {true, "not a folder"};
    case Status::IsAFolder: return {true, "is a folder"};
    case Status::FolderNotEmpty: return {true, "folder not empty (add -r to remove it with its contents)"};
    case Status::FileTooLarge: return {true, "too large for FATX (4 GiB or more)"};
    case Status::VolumeFull: return {true, "does not fit: the volume is full; nothing changed"};
    case Status::FolderFull: return {true, "does not fit: its folder is full (a root holds 4096 entries)"};
    case Status::SourceChanged: return {true, "changed while it was read"};
    case Status::DamagedNotChanged:
      return {true, "the volume is damaged here; nothing was changed", " (`kallowen-cli check` lists what is wrong)"};
    case Status::ArchiveBroken: return {true, "not a ZIP archive, or a damaged one"};
    case Status::ArchiveEncrypted: return {true, "encrypted; encrypted ZIP archives are not supported"};
    case Status::ArchiveMultiDisk: return {true, "split over several files; such ZIP archives are not supported"};
    case Status::ArchiveZip64: return {true, "needs ZIP64 (4 GiB or more, or 65535 entries), which is not supported"};
    case Status::ArchiveMethod: return {true, "compressed other than stored or deflated, which is not supported"};
    case Status::UnsafePath: return {true, "an absolute path or one with \"..\"; nothing imported"};
    case Status::NotASave: return {true, "not under UDATA/<title id>/ or <title id>/; nothing imported"};
    case Status::SymbolicLink: return {true, "a symbolic link, which is not followed; nothing changed"};
    case Status::SpecialFile:
      return {true, "not a regular file or folder (a FIFO, socket or device); nothing opened for it"};
    case Status::NameDamaged: return {true, "a name FATX does not allow (damage); nothing written"};
    case Status::DiskLocked:
      return {true, "locked: a console disk taken out of its console answers no read until it is unlocked"};
    case Status::NotAConsoleDisk:
      return {true, "not a console disk (no partition of one holds a FATX volume): --partition is for console disks"};
    case Status::NoSuchPartition: return {true, "no such partition on this console disk (see kallowen-cli partitions)"};
    case Status::Qcow2BackingFile:
      return {true, "a qcow2 image over a backing file; not opened (`qemu-img convert -O qcow2 IMAGE NEW.qcow2` makes "
                    "one whole)"};
    case Status::Qcow2Encrypted: return {true, "an encrypted qcow2 image; not opened"};
    case Status::Qcow2ExternalData:
      return {true, "a qcow2 image with an external data file; not opened (`qemu-img convert -O qcow2 IMAGE NEW.qcow2` "
                    "makes one whole)"};
    case Status::Qcow2ExtendedL2:
      return {true, "a qcow2 image with extended L2 entries; not opened (`qemu-img convert -O qcow2 IMAGE NEW.qcow2` "
                    "makes a plain one)"};
    case Status::Qcow2Compression:
      return {true, "a qcow2 image compressed other than with zlib; not opened (`qemu-img convert -O qcow2 -c -o "
                    "compression_type=zlib IMAGE NEW.qcow2` makes one)"};
    case Status::Qcow2UnknownFeatures:
      return {true, "a qcow2 image with features this program does not know; not opened (`qemu-img convert -O qcow2 "
                    "IMAGE NEW.qcow2` makes a plain one)"};
    case Status::Qcow2Dirty:
      return {true, "a qcow2 image left dirty (closed uncleanly); not opened: `qemu-img check -r all IMAGE` repairs it"};
    case Status::Qcow2Corrupt:
      return {true, "a qcow2 image marked corrupt; not opened: `qemu-img check -r all IMAGE` repairs it"};
    case Status::Qcow2Damaged:
      return {true, "a damaged qcow2 image (a field or table outside the format); `qemu-img check IMAGE` tells more"};
    case Status::ImageInUse: return {true, "the emulator has this disk open: close it first"};
    case Status::Stopped: return {true, "stopped, as asked, where what was written is whole"};
  }
  return {false, "failed on"};
}

// "the disk service did not answer within 5 s": the wait is the outcome's own.
std::string ServiceWords(const Outcome& outcome, Side side) {
  std::string words = WordingFor(outcome.status, side).text;
  if (outcome.status == Status::DiskServiceNoAnswer) words += " within " + std::to_string(outcome.waitedSeconds) + " s";
  return words;
}

// The opens and creations whose failure may lie in the path itself.
bool IsAnOpen(Status status) {
  return status == Status::OpenFailed || status == Status::NotAByteStream || status == Status::CannotCreateInFolder ||
         status == Status::ReplaceFailed;
}

// "E:\\out" on Windows whose drive E: does not exist: the system calls that
// "File name too long" or "path not found". "" for any other path.
std::string MissingDriveLetter(const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return {};
  const std::string letter = path.substr(0, 2);
  return DriveRootExists(letter) ? std::string{} : letter;
}

bool IsAccessDenied(const Outcome& outcome) {
  constexpr int kWindowsAccessDenied = 5;
  if (outcome.windowsError) return outcome.osError == kWindowsAccessDenied;
  return outcome.osError == EACCES || outcome.osError == EPERM;
}

// A folder given for a file, or a drive letter with no drive: the whole line.
std::string PathTrouble(const Outcome& outcome, const std::string& path) {
  if (!IsAnOpen(outcome.status) || outcome.path.empty()) return {};
  const StdioFile::Kind kind = KindOfPath(outcome.path);
  if (kind == StdioFile::Kind::Directory && outcome.status != Status::CannotCreateInFolder) {
    return path + ": is a folder, not a file or a drive";
  }
  if (kind == StdioFile::Kind::Missing) {
    if (const std::string letter = MissingDriveLetter(outcome.path); !letter.empty()) {
      return path + ": there is no drive " + letter;
    }
  }
  return {};
}

// A file marked read-only that was to be changed: the reason, with the
// command that clears the mark. Windows refuses even an administrator such a
// file; elsewhere root writes it anyway, and only others see this.
std::string ReadOnlyReason(const Outcome& outcome, Side side) {
  if (side != Side::Output || !IsAnOpen(outcome.status) || !IsAccessDenied(outcome)) return {};
  const FileFacts facts = FactsOfPath(outcome.path);
  constexpr unsigned kOwnerWrite = 0200;
  if (facts.kind != StdioFile::Kind::Regular || (facts.permissions & kOwnerWrite)) return {};
  return "the file is read-only (`" + ClearReadOnlyCommand(outcome.path) + "` makes it writable)";
}

}  // namespace

std::string Reason(const Outcome& outcome, Side side) {
  if (outcome.status == Status::DiskServiceNoAnswer || outcome.status == Status::DiskServiceGone) {
    return ServiceWords(outcome, side);
  }
  if (std::string reason = OsReason(outcome); !reason.empty()) return reason;
  // The disk service's refusals carry no error number; in a few words:
  if (outcome.status == Status::NotAuthorized) return "not authorised: the system's disk service refused";
  if (outcome.status == Status::AuthorizationNeeded) return "not authorised without a password";
  if (outcome.status == Status::SizeUnknown) return "it does not tell its size; no medium?";
  return WordingFor(outcome.status, side).text;
}

std::string DescribeFailure(const Outcome& outcome, Side side) {
  const Wording wording = WordingFor(outcome.status, side);
  // A name that is not UTF-8 is shown with its stray bytes escaped; so is a
  // name from a volume or an archive, which may hold control bytes.
  const bool escaped = outcome.status == Status::NameNotUtf8 || outcome.status == Status::SymbolicLink ||
                       outcome.status == Status::NameDamaged;
  const std::string path = outcome.path.empty() ? "?" : escaped ? EscapeForDisplay(outcome.path) : outcome.path;
  // A copy refused for space says it in the dashboard's blocks of 16 KiB.
  if (outcome.status == Status::VolumeFull && outcome.neededBytes != 0) {
    constexpr std::uint64_t kBlockBytes = 16 * 1024;
    return path + ": does not fit: the volume is full: needs " + std::to_string(outcome.neededBytes / kBlockBytes) + " blocks (" +
           FormatSize(outcome.neededBytes) + "), " + std::to_string(outcome.freeBytes / kBlockBytes) +
           " free; nothing changed";
  }
  // What the system's words leave the user to guess: a folder where a file
  // goes, a drive letter that is not there, a file marked read-only.
  if (std::string trouble = PathTrouble(outcome, path); !trouble.empty()) return trouble;
  const std::string text = ServiceWords(outcome, side);
  std::string line = wording.pathFirst ? path + ": " + text : text + " " + path;
  line += wording.after;
  std::string reason = ReadOnlyReason(outcome, side);
  if (reason.empty()) reason = OsReason(outcome);
  if (!reason.empty()) line += ": " + reason;
  // Windows lets only an administrator open a drive (\\.\F:); say how to become one.
  constexpr int kWindowsAccessDenied = 5;
  if (outcome.windowsError && outcome.osError == kWindowsAccessDenied && path.rfind("\\\\.\\", 0) == 0) {
    line += " (a drive opens only from a prompt run as administrator: right-click Command Prompt,"
            " \"Run as administrator\")";
  }
  return line;
}

ExitCode ExitCodeFor(const Outcome& outcome, Side side) {
  switch (outcome.status) {
    case Status::Ok: return kExitOk;
    case Status::DeviceBusy:
    case Status::SystemDisk:
    case Status::MediumChanged:
    case Status::TargetIsDevice:
    case Status::SameFile:
    case Status::BadMediumSize:
    case Status::UnsafePath:
    case Status::NotASave:
    case Status::SymbolicLink:
    case Status::SpecialFile:
    case Status::Qcow2BackingFile:
    case Status::Qcow2Encrypted:
    case Status::Qcow2ExternalData:
    case Status::Qcow2ExtendedL2:
    case Status::Qcow2Compression:
    case Status::Qcow2UnknownFeatures:
    case Status::Qcow2Dirty:
    case Status::Qcow2Corrupt:
    case Status::ImageInUse: return kExitRefused;
    case Status::NameDamaged:
    case Status::VolumeDamaged:
    case Status::DamagedNotChanged: return kExitCheckFailed;
    case Status::NotFatx:
    case Status::NotAConsoleDisk:
    case Status::NoSuchPartition: return kExitNotFatx;
    default: break;
  }
  // The rest of what names a path on the volume is what the volume cannot do.
  if (NamesAVolumePath(outcome.status)) return kExitNotOnVolume;
  return side == Side::Input ? kExitCannotRead : kExitCannotWrite;
}

namespace {

ExitCode FinishWithError(ExitCode code, int error) {
  const std::string reason = SystemErrorText(Outcome::Failure(Status::WriteFailed, {}, error));
  PrintError("cannot write standard output" + (reason.empty() ? std::string() : ": " + reason));
  // A command that failed already keeps its own code.
  return code == kExitOk || code == kExitNotFatx ? kExitCannotWrite : code;
}

}  // namespace

void PrintError(const std::string& message) {
  PrintErr("kallowen-cli: %s\n", message.c_str());
  std::fflush(stderr);
}

ExitCode Fail(const Outcome& outcome, Side side) {
  PrintError(DescribeFailure(outcome, side));
  return ExitCodeFor(outcome, side);
}

ExitCode FinishStandardOutput(ExitCode code) {
  // A write into a full disk or a closed pipe may show only at the flush, as
  // the buffered text goes out; what did not arrive is a failure.
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  const int error = errno;
  if (std::fclose(stdout) != 0 && !failed && errno != EBADF) {
    return FinishWithError(code, errno);
  }
  return failed ? FinishWithError(code, error) : code;
}

}  // namespace kallowen::cli
