// What the command line says for an outcome: never an empty reason, and the
// refusals of image outputs are refusals (exit 5), not write failures.
#include <gtest/gtest.h>

#include <cerrno>

#include "cli/failure_text.h"

namespace kallowen::cli {
namespace {

TEST(FailureText, EveryFailureHasAReasonEvenWithoutAnErrorNumber) {
  // Windows answered some failures with no error number: `drives` showed "unreadable ()".
  for (Status status : {Status::NoImage, Status::OpenFailed, Status::NotAByteStream, Status::TooLarge,
                        Status::ReadFailed, Status::SeekFailed, Status::WriteFailed, Status::FlushFailed,
                        Status::ReplaceFailed, Status::DeviceBusy, Status::MediumChanged, Status::TargetIsDevice,
                        Status::SameFile, Status::LengthUnknown, Status::NameNotUtf8}) {
    const Outcome outcome = Outcome::Failure(status, "/dev/sdz");
    EXPECT_FALSE(Reason(outcome, Side::Input).empty()) << static_cast<int>(status);
    EXPECT_NE(DescribeFailure(outcome, Side::Input).find("/dev/sdz"), std::string::npos);
  }
  EXPECT_EQ(Reason(Outcome::Failure(Status::ReadFailed, "/dev/sdz", EIO), Side::Input), "Input/output error");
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
      {Status::WriteFailed, Side::Output, kExitCannotWrite},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitCodeFor(Outcome::Failure(c.status, "x"), c.side), c.code) << static_cast<int>(c.status);
  }
}

}  // namespace
}  // namespace kallowen::cli
