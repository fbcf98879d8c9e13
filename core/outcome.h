#pragma once

#include <cstdint>
#include <string>

namespace kallowen {

// What an operation on a file or a volume came to. The engine never builds
// user-facing text: the window and the command-line tool turn these into theirs.
enum class Status {
  Ok,
  NoImage,         // the working image holds fewer than HeadSize bytes; nothing was opened
  OpenFailed,      // the source or target could not be opened
  NotAByteStream,  // a directory, or something else that cannot be read as a run of bytes
  TooLarge,        // the source does not fit in the working image (2 GiB or more)
  ReadFailed,
  SeekFailed,
  WriteFailed,     // a failed or short write, including a full disk
  FlushFailed,     // the data could not be flushed to the device, or closing reported an error
  ReplaceFailed,   // the finished temporary file could not be renamed over the target
  DeviceBusy,      // the device is mounted or claimed by someone else
  SystemDisk,      // a change was asked of the disk the running system runs from (or a device on it);
                   // refused before anything was opened for writing
  MediumChanged,   // the device no longer holds the medium that was probed
  TargetIsDevice,  // an image file was to be written onto a block device (a drive); nothing was opened
  SameFile,        // the output is the input itself (same device and inode); nothing was opened
  LengthUnknown,   // a file reports a length of 0 yet has content (a /proc-style file)
  NotAuthorized,        // the system's disk service refused to open the device for this user
  AuthorizationNeeded,  // the disk service wants a password first, and nobody could be asked
  SizeUnknown,          // a device that does not tell its size (no medium, or the system does not answer)
  CannotCreateInFolder,  // no new file could be made in the folder `path` (the folder's fault: its rights, a
                         // read-only file system); nothing was written
  DiskServiceNoAnswer,   // the disk service did not answer within `waitedSeconds`
  DiskServiceGone,       // the disk service went away (ended) before it answered
  NameNotUtf8,          // the path is not UTF-8, so Windows' wide calls cannot be given it; nothing was opened
  // A FATX volume's contents; `path` is the path on the volume ("/" the root).
  NotFatx,         // the medium does not start with a FATX header this program can change or read
  VolumeDamaged,   // a chain or folder the operation needed runs past the volume or into free clusters
  ReadOnlyVolume,  // a change asked of a volume opened for reading only
  BadMediumSize,   // format: the medium is too small for a volume, or too large for a 32-bit table
  NotFound,        // no entry of that name, or a folder on the way is missing
  AlreadyExists,   // an entry of that name is already there (names match regardless of letter case)
  BadName,         // a name outside 1 … 42 bytes or with a byte outside FATX's allowed set
  PathTooLong,     // the path on the volume is longer than 240 bytes
  NotAFolder,      // a step of the path, or the folder to list, is a file
  IsAFolder,       // a file was asked for and the path names a folder
  FolderNotEmpty,  // a folder that holds entries was to be removed without its contents
  FileTooLarge,    // a file of 4 GiB or more: FATX stores sizes in 32 bits
  VolumeFull,      // not enough free clusters; nothing was changed
  FolderFull,      // the folder cannot take another entry (the root holds at most 4096)
  SourceChanged,   // the content's source delivered a different length than it announced
  DamagedNotChanged,  // a change was refused: the check finds damage on the volume (path: the first damaged
                      // entry, "/" for the volume as a whole); nothing was written
  // ZIP archives (path: the archive, or the entry's name inside it)
  ArchiveBroken,       // not a ZIP, cut short, inconsistent headers, or an entry whose data fails its CRC
  ArchiveEncrypted,    // an entry is encrypted
  ArchiveMultiDisk,    // the archive is split over several files
  ArchiveZip64,        // the archive needs ZIP64 (an entry or the archive past 4 GiB, or 65535 entries)
  ArchiveMethod,       // an entry is compressed other than stored or deflated
  // Save archives (path: the entry or file concerned)
  UnsafePath,          // an entry climbs out of the archive ("..") or is absolute
  NotASave,            // something outside UDATA/<title id>/ or <title id>/
  // Sources on the host and entries on the volume that must not be copied
  SymbolicLink,        // a symbolic link inside a source tree or an archive: never followed (path: the link)
  SpecialFile,         // a FIFO, socket or device where a regular file or a folder is wanted; nothing opened for it
  NameDamaged,         // an entry on the volume has a name FATX does not allow (path: on the volume); the check names it
  // Console disks (path: the disk)
  DiskLocked,       // reads fail with an I/O error: a disk taken out of a console is locked (ATA security)
  NotAConsoleDisk,  // a partition was asked of a medium that is no console disk
  NoSuchPartition,  // the console disk has no partition of the letter asked for
  // A QEMU qcow2 disk image this program does not open (path: the image); nothing was changed
  Qcow2BackingFile,       // it names a backing file: its unchanged clusters live in another image
  Qcow2Encrypted,         // its clusters are encrypted
  Qcow2ExternalData,      // its data lives in an external data file
  Qcow2ExtendedL2,        // extended L2 entries (subclusters)
  Qcow2Compression,       // compressed with something other than zlib (zstd)
  Qcow2UnknownFeatures,   // incompatible features this program does not know, or a version other than 2 or 3
  Qcow2Dirty,             // the dirty bit is set: its refcounts may be wrong (`qemu-img check -r all` repairs it)
  Qcow2Corrupt,           // the corrupt bit is set (`qemu-img check -r all` repairs it)
  Qcow2Damaged,           // a header field or table entry points outside what the format allows
  ImageInUse,             // the emulator (or another QEMU tool) has this image open: close it first
  Stopped,             // the user asked a long change to stop (Ctrl+C); it stopped where what it wrote is whole
};

// An outcome must be looked at: one dropped unseen is a failure nobody hears
// of. Where a caller means to drop one (a close after a read that already
// failed), it says so with a cast to void.
struct [[nodiscard]] Outcome {
  Status status = Status::Ok;
  int osError = 0;   // the failing call's error number, 0 when none
  std::string path;  // the file or device concerned
  bool windowsError = false;  // osError is a Windows system error code (GetLastError), not an errno
  int waitedSeconds = 0;      // DiskServiceNoAnswer: how long it was waited for
  std::uint64_t neededBytes = 0;  // VolumeFull from a planned copy: the clusters it needs, in bytes (0: not counted)
  std::uint64_t freeBytes = 0;    // … and the volume's free clusters, in bytes

  bool ok() const { return status == Status::Ok; }

  static Outcome Success() { return {}; }
  static Outcome Failure(Status status, std::string path, int osError = 0) {
    return Outcome{status, osError, std::move(path)};
  }
  static Outcome WindowsFailure(Status status, std::string path, unsigned long windowsError) {
    return Outcome{status, static_cast<int>(windowsError), std::move(path), true};
  }
};

// Whether the outcome's path is a path on a FATX volume rather than a file or
// device of the host: front-ends show it beside the drive it is on.
constexpr bool NamesAVolumePath(Status status) {
  switch (status) {
    case Status::VolumeDamaged:
    case Status::DamagedNotChanged:
    case Status::NotFound:
    case Status::AlreadyExists:
    case Status::BadName:
    case Status::PathTooLong:
    case Status::NotAFolder:
    case Status::IsAFolder:
    case Status::FolderNotEmpty:
    case Status::FileTooLarge:
    case Status::VolumeFull:
    case Status::FolderFull: return true;
    default: return false;
  }
}

}  // namespace kallowen
