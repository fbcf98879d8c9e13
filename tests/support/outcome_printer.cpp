// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/outcome_printer.h"

namespace kallowen {

// Each named value writes its name and returns. The switch has no default label, so a compiler
// that checks enum switches can report a value left without a case. GoogleTest finds this overload
// by argument-dependent lookup, which is why it has to stay in the namespace of the type it
// prints.
void PrintTo(Status status, std::ostream* os) {
  switch (status) {
    // Each case returns instead of breaking, because a break would reach the numeric fallback
    // below the switch and print the name with "Status(n)" stuck to it.
    case Status::Ok: *os << "Ok"; return;
    case Status::NoImage: *os << "NoImage"; return;
    case Status::OpenFailed: *os << "OpenFailed"; return;
    case Status::NotAByteStream: *os << "NotAByteStream"; return;
    case Status::TooLarge: *os << "TooLarge"; return;
    case Status::ReadFailed: *os << "ReadFailed"; return;
    case Status::SeekFailed: *os << "SeekFailed"; return;
    case Status::WriteFailed: *os << "WriteFailed"; return;
    case Status::FlushFailed: *os << "FlushFailed"; return;
    case Status::ReplaceFailed: *os << "ReplaceFailed"; return;
    case Status::DeviceBusy: *os << "DeviceBusy"; return;
    case Status::SystemDisk: *os << "SystemDisk"; return;
    case Status::MediumChanged: *os << "MediumChanged"; return;
    case Status::TargetIsDevice: *os << "TargetIsDevice"; return;
    case Status::SameFile: *os << "SameFile"; return;
    case Status::LengthUnknown: *os << "LengthUnknown"; return;
    case Status::NotAuthorized: *os << "NotAuthorized"; return;
    case Status::AuthorizationNeeded: *os << "AuthorizationNeeded"; return;
    case Status::SizeUnknown: *os << "SizeUnknown"; return;
    case Status::CannotCreateInFolder: *os << "CannotCreateInFolder"; return;
    case Status::DiskServiceNoAnswer: *os << "DiskServiceNoAnswer"; return;
    case Status::DiskServiceGone: *os << "DiskServiceGone"; return;
    case Status::NameNotUtf8: *os << "NameNotUtf8"; return;
    case Status::NotFatx: *os << "NotFatx"; return;
    case Status::VolumeDamaged: *os << "VolumeDamaged"; return;
    case Status::ReadOnlyVolume: *os << "ReadOnlyVolume"; return;
    case Status::BadMediumSize: *os << "BadMediumSize"; return;
    case Status::NotFound: *os << "NotFound"; return;
    case Status::AlreadyExists: *os << "AlreadyExists"; return;
    case Status::BadName: *os << "BadName"; return;
    case Status::PathTooLong: *os << "PathTooLong"; return;
    case Status::NotAFolder: *os << "NotAFolder"; return;
    case Status::IsAFolder: *os << "IsAFolder"; return;
    case Status::FolderNotEmpty: *os << "FolderNotEmpty"; return;
    case Status::FileTooLarge: *os << "FileTooLarge"; return;
    case Status::VolumeFull: *os << "VolumeFull"; return;
    case Status::FolderFull: *os << "FolderFull"; return;
    case Status::SourceChanged: *os << "SourceChanged"; return;
    case Status::DamagedNotChanged: *os << "DamagedNotChanged"; return;
    case Status::ArchiveBroken: *os << "ArchiveBroken"; return;
    case Status::ArchiveEncrypted: *os << "ArchiveEncrypted"; return;
    case Status::ArchiveMultiDisk: *os << "ArchiveMultiDisk"; return;
    case Status::ArchiveZip64: *os << "ArchiveZip64"; return;
    case Status::ArchiveMethod: *os << "ArchiveMethod"; return;
    case Status::UnsafePath: *os << "UnsafePath"; return;
    case Status::NotASave: *os << "NotASave"; return;
    case Status::SymbolicLink: *os << "SymbolicLink"; return;
    case Status::SpecialFile: *os << "SpecialFile"; return;
    case Status::NameDamaged: *os << "NameDamaged"; return;
    case Status::DiskLocked: *os << "DiskLocked"; return;
    case Status::NotAConsoleDisk: *os << "NotAConsoleDisk"; return;
    case Status::NoSuchPartition: *os << "NoSuchPartition"; return;
    case Status::Qcow2BackingFile: *os << "Qcow2BackingFile"; return;
    case Status::Qcow2Encrypted: *os << "Qcow2Encrypted"; return;
    case Status::Qcow2ExternalData: *os << "Qcow2ExternalData"; return;
    case Status::Qcow2ExtendedL2: *os << "Qcow2ExtendedL2"; return;
    case Status::Qcow2Compression: *os << "Qcow2Compression"; return;
    case Status::Qcow2UnknownFeatures: *os << "Qcow2UnknownFeatures"; return;
    case Status::Qcow2Dirty: *os << "Qcow2Dirty"; return;
    case Status::Qcow2Corrupt: *os << "Qcow2Corrupt"; return;
    case Status::Qcow2Damaged: *os << "Qcow2Damaged"; return;
    case Status::ImageInUse: *os << "ImageInUse"; return;
    // A value that matches none of the cases leaves the switch here and prints as its number, so a
    // stray cast still gives a readable message.
    case Status::Stopped: *os << "Stopped"; return;
  }
  *os << "Status(" << static_cast<int>(status) << ")";
}


// Builds one line from left to right and leaves out the parts that hold nothing. VolumeFull with
// path /a, osError 28, no wait, 4096 bytes needed and 512 free prints as: VolumeFull at "/a"
// (errno 28) (needs 4096 bytes, 512 free).
void PrintTo(const Outcome& outcome, std::ostream* os) {
  PrintTo(outcome.status, os);
  // The path goes out as it is, with no escaping, so a quote or newline inside it appears raw in
  // the message.
  if (!outcome.path.empty()) *os << " at \"" << outcome.path << '"';
  // Zero means there is no system error to show. windowsError picks only the label, not the
  // number. The parentheses around the conditional are required, since << binds tighter than ?:.
  if (outcome.osError != 0) *os << (outcome.windowsError ? " (Windows error " : " (errno ") << outcome.osError << ')';
  if (outcome.waitedSeconds != 0) *os << " after " << outcome.waitedSeconds << " s";
  // One nonzero figure is enough to print both, so a target with nothing left still reads "needs
  // 4096 bytes, 0 free".
  if (outcome.neededBytes != 0 || outcome.freeBytes != 0) {
    *os << " (needs " << outcome.neededBytes << " bytes, " << outcome.freeBytes << " free)";
  }
}

}  // namespace kallowen
