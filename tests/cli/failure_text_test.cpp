// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line says for an outcome: never an empty reason, the
// refusals of image outputs are refusals (exit 5), not write failures, and a
// path that is the trouble itself is named for what it is.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "cli/failure_text.h"
#include "tests/support/temp_dir.h"

namespace kallowen::cli {
namespace {

TEST(FailureText, EveryFailureHasAReasonEvenWithoutAnErrorNumber) {
  // Windows answered some failures with no error number: `drives` showed "unreadable ()".
  for (Status status : {Status::NoImage, Status::OpenFailed, Status::NotAByteStream, Status::TooLarge,
                        Status::ReadFailed, Status::SeekFailed, Status::WriteFailed, Status::FlushFailed,
                        Status::ReplaceFailed, Status::DeviceBusy, Status::MediumChanged, Status::TargetIsDevice,
                        Status::SameFile, Status::LengthUnknown, Status::SizeUnknown, Status::CannotCreateInFolder,
                        Status::DiskServiceNoAnswer, Status::DiskServiceGone, Status::NameNotUtf8}) {
    const Outcome outcome = Outcome::Failure(status, "/dev/sdz");
    EXPECT_FALSE(Reason(outcome, Side::Input).empty()) << static_cast<int>(status);
    EXPECT_NE(DescribeFailure(outcome, Side::Input).find("/dev/sdz"), std::string::npos);
  }
  EXPECT_EQ(Reason(Outcome::Failure(Status::ReadFailed, "/dev/sdz", EIO), Side::Input), "Input/output error");
}

TEST(FailureText, AWindowsDriveRefusedToAUserSaysToRunAsAdministrator) {
  constexpr unsigned long kAccessDenied = 5;  // ERROR_ACCESS_DENIED
  const auto text = [](const char* path, unsigned long error) {
    return DescribeFailure(Outcome::WindowsFailure(Status::OpenFailed, path, error), Side::Input);
  };
  EXPECT_NE(text("\\\\.\\F:", kAccessDenied).find("\"Run as administrator\""), std::string::npos);
  // A file refused, or a drive failing otherwise, is no matter of rights.
  EXPECT_EQ(text("C:\\image.img", kAccessDenied).find("administrator"), std::string::npos);
  EXPECT_EQ(text("\\\\.\\F:", 21).find("administrator"), std::string::npos);  // ERROR_NOT_READY
}

TEST(FailureText, ANameThatIsNotUtf8IsShownWithItsStrayBytesEscaped) {
  // "imagé.img" in Latin-1: printed raw, the terminal would show a different name or none.
  EXPECT_EQ(DescribeFailure(Outcome::Failure(Status::NameNotUtf8, "imag\xE9.img"), Side::Input),
            "imag\\xe9.img: not a UTF-8 name, and the system takes no other; nothing opened");
}

TEST(FailureText, ImageOutputsThatAreRefusedExitAsRefusals) {
  const struct {
    Status status;
    Side side;
    ExitCode code;
  } cases[] = {
      {Status::TargetIsDevice, Side::Output, kExitRefused},
      {Status::SameFile, Side::Output, kExitRefused},
      {Status::LengthUnknown, Side::Input, kExitCannotRead},
      {Status::SizeUnknown, Side::Input, kExitCannotRead},
      {Status::WriteFailed, Side::Output, kExitCannotWrite},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitCodeFor(Outcome::Failure(c.status, "x"), c.side), c.code) << static_cast<int>(c.status);
  }
}

TEST(FailureText, TheSystemDiskIsNamedAndItsRefusalExitsAsOne) {
  const Outcome refused = Outcome::Failure(Status::SystemDisk, "/dev/vda");
  EXPECT_EQ(DescribeFailure(refused, Side::Output),
            "/dev/vda: the disk this system runs from (or on it): Kallowen does not write to it; nothing written");
  EXPECT_EQ(ExitCodeFor(refused, Side::Output), kExitRefused);
}

TEST(FailureText, TheDiskServicesSilenceAndEndAreNamedWithTheWait) {
  Outcome silent = Outcome::Failure(Status::DiskServiceNoAnswer, "/dev/sdz");
  silent.waitedSeconds = 5;
  EXPECT_EQ(DescribeFailure(silent, Side::Input), "/dev/sdz: the disk service did not answer within 5 s");
  EXPECT_EQ(Reason(silent, Side::Input), "the disk service did not answer within 5 s");
  EXPECT_EQ(DescribeFailure(Outcome::Failure(Status::DiskServiceGone, "/dev/sdz"), Side::Input),
            "/dev/sdz: the disk service went away before it answered");
  EXPECT_EQ(DescribeFailure(Outcome::Failure(Status::CannotCreateInFolder, "/srv/ro", EACCES), Side::Output),
            "cannot create a file in /srv/ro: Permission denied");
}

// Where the path itself is the trouble, the message says what it is instead
// of the system's words for it.
TEST(FailureText, AFolderOrAReadOnlyFileIsNamedAsSuch) {
  testing::TempDir dir;
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  const std::string readOnly = dir.File("it's read-only.img");
  const std::string writable = dir.File("writable.img");
  testing::WriteFileBytes(readOnly, {1});
  testing::WriteFileBytes(writable, {1});
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  const struct {
    Status status;
    std::string path;
    int error;
    Side side;
    std::string text;
  } cases[] = {
      {Status::NotAByteStream, folder, 0, Side::Input, folder + ": is a folder, not a file or a drive"},
      {Status::OpenFailed, folder, EISDIR, Side::Output, folder + ": is a folder, not a file or a drive"},
      {Status::OpenFailed, readOnly, EACCES, Side::Output,
       "cannot open for writing " + readOnly + ": the file is read-only (`chmod u+w '" + dir.File("it") +
           "'\\''s read-only.img'` makes it writable)"},
      // Read, or refused for another reason, or writable: the system's words.
      {Status::OpenFailed, readOnly, EACCES, Side::Input, "cannot open " + readOnly + ": Permission denied"},
      {Status::OpenFailed, readOnly, EBUSY, Side::Output,
       "cannot open for writing " + readOnly + ": Device or resource busy"},
      {Status::OpenFailed, writable, EACCES, Side::Output, "cannot open for writing " + writable + ": Permission denied"},
      // No drive letters here: "Q:\\out" is a name like any other.
      {Status::OpenFailed, "Q:\\out", ENOENT, Side::Output, "cannot open for writing Q:\\out: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeFailure(Outcome::Failure(c.status, c.path, c.error), c.side), c.text);
  }
}

}  // namespace
}  // namespace kallowen::cli
