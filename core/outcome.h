#pragma once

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
  MediumChanged,   // the device no longer holds the medium that was probed
  TargetIsDevice,  // an image file was to be written onto a block device (a drive); nothing was opened
  SameFile,        // the output is the input itself (same device and inode); nothing was opened
  LengthUnknown,   // a file reports a length of 0 yet has content (a /proc-style file)
  NotAuthorized,        // the system's disk service refused to open the device for this user
  AuthorizationNeeded,  // the disk service wants a password first, and nobody could be asked
  // ZIP archives (path: the archive, or the entry's name inside it)
  ArchiveBroken,       // not a ZIP, cut short, inconsistent headers, or an entry whose data fails its CRC
  ArchiveEncrypted,    // an entry is encrypted
  ArchiveMultiDisk,    // the archive is split over several files
  ArchiveZip64,        // the archive needs ZIP64 (an entry or the archive past 4 GiB, or 65535 entries)
  ArchiveMethod,       // an entry is compressed other than stored or deflated
  // Save archives (path: the entry or file concerned)
  UnsafePath,          // an entry climbs out of the archive ("..") or is absolute
  NotASave,            // something outside UDATA/<title id>/ or <title id>/
};

struct Outcome {
  Status status = Status::Ok;
  int osError = 0;   // the failing call's error number, 0 when none
  std::string path;  // the file or device concerned
  bool windowsError = false;  // osError is a Windows system error code (GetLastError), not an errno

  bool ok() const { return status == Status::Ok; }

  static Outcome Success() { return {}; }
  static Outcome Failure(Status status, std::string path, int osError = 0) {
    return Outcome{status, osError, std::move(path)};
  }
  static Outcome WindowsFailure(Status status, std::string path, unsigned long windowsError) {
    return Outcome{status, static_cast<int>(windowsError), std::move(path), true};
  }
};

}  // namespace kallowen
