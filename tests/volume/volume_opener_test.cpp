// SPDX-License-Identifier: GPL-3.0-or-later
// Every open of a volume goes through the process's opener, and whatever
// handle it gives is held to the same checks as one the system opened.
#include <gtest/gtest.h>

#include <functional>

#include "core/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/fake_opener.h"
#include "tests/volume/status_printer.h"
#include "volume/drive_ops.h"
#include "volume/fatx_volume_check.h"
#include "volume/verify_stick.h"

namespace kallowen {
namespace {

using testing::CountingOpener;
using testing::FatxImage;
using testing::ReadFileBytes;
using testing::ScopedOpener;
using testing::WriteFileBytes;
using Access = RawVolume::Access;
using Bytes = std::vector<std::uint8_t>;

class ThroughTheOpener : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string volume = dir.File("volume.img");
  std::string other = dir.File("other.img");
  Bytes old = FatxImage(16 * HeadSize);
  WorkingImage image;
  MediumId probed;

  void SetUp() override {
    WriteFileBytes(volume, old);
    WriteFileBytes(other, old);
    const ProbeResult probe = ProbeDrive(image, volume);
    ASSERT_TRUE(probe.isFatx);
    probed = probe.medium;
    WriteFileBytes(dir.File("source.img"), FatxImage(3 * HeadSize + 5));
    ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());
  }

  Outcome OpenFor(Access access) {
    RawVolume raw;
    return raw.Open(volume, access);
  }

  static std::map<Access, int> StickWriteOpens() {
    if (ExclusiveOpenActsOnMedium()) return {{Access::Read, 1}, {Access::ExclusiveUpdate, 1}};
    return {{Access::ExclusiveUpdate, 1}};
  }

  struct Operation {
    const char* name;
    std::function<Outcome()> run;
    std::map<Access, int> opens;  // the opens it asks for
    bool writes;
  };

  std::vector<Operation> Operations() {
    return {
        {"open for reading", [this] { return OpenFor(Access::Read); }, {{Access::Read, 1}}, false},
        {"open uncached", [this] { return OpenFor(Access::UncachedRead); }, {{Access::UncachedRead, 1}}, false},
        {"open for update", [this] { return OpenFor(Access::ExclusiveUpdate); }, {{Access::ExclusiveUpdate, 1}}, false},
        {"probe", [this] { WorkingImage scratch; return ProbeDrive(scratch, volume).outcome; }, {{Access::Read, 1}},
         false},
        {"read", [this] { WorkingImage scratch; return ReadDrive(scratch, volume, 0, 100); }, {{Access::Read, 1}},
         false},
        {"dump", [this] { WorkingImage scratch; return DumpDrive(scratch, volume, dir.File("dump.img")); },
         {{Access::Read, 1}}, false},
        // One exclusive open; a shared look first only where that open acts on the medium.
        {"stick write", [this] { return WriteStick(image, volume, probed, StickCapacity::Mb64); },
         StickWriteOpens(), true},
        // The read-back and the check run on the write's own open: no other.
        {"stick write, read back and checked",
         [this] {
           VerifyResult verified;
           const Outcome written =
               WriteStick(image, volume, probed, StickCapacity::Mb64, nullptr, [&](RawVolume& written) {
                 verified = VerifyStick(image, written, StickCapacity::Mb64);
                 (void)CheckVolume(written);
               });
           return written.ok() && !verified.matches ? Outcome::Failure(Status::ReadFailed, volume) : written;
         },
         StickWriteOpens(), true},
    };
  }
};

TEST_F(ThroughTheOpener, EveryOperationAsksTheOpenerForTheAccessItNeeds) {
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    WriteFileBytes(volume, old);
    CountingOpener opener;
    const ScopedOpener scoped(opener);
    EXPECT_TRUE(operation.run().ok());
    EXPECT_EQ(opener.calls, operation.opens);
    EXPECT_EQ(ReadFileBytes(volume) != old, operation.writes);
  }
}

// Were anything to open the volume itself, it would succeed here.
TEST_F(ThroughTheOpener, AnOpenerThatRefusesStopsEveryOperationWithItsOutcome) {
  const Outcome refusal = Outcome::Failure(Status::DeviceBusy, volume, 16);
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    CountingOpener opener;
    opener.refusal = refusal;
    const ScopedOpener scoped(opener);
    const Outcome outcome = operation.run();
    EXPECT_EQ(outcome.status, refusal.status);
    EXPECT_EQ(outcome.osError, refusal.osError);
    EXPECT_EQ(ReadFileBytes(volume), old);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("dump.img")));
}

// The handle an opener gives is what is written to, so it is the handle's
// medium, not the path's, that must be the one probed.
TEST_F(ThroughTheOpener, AHandleOnAnotherMediumIsRefusedAndNeitherIsWritten) {
  CountingOpener opener;
  opener.redirectUpdateTo = other;
  const ScopedOpener scoped(opener);

  EXPECT_EQ(WriteStick(image, volume, probed, StickCapacity::Mb64).status, Status::MediumChanged);
  EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 1);
  EXPECT_EQ(ReadFileBytes(volume), old);
  EXPECT_EQ(ReadFileBytes(other), old);
}

}  // namespace
}  // namespace kallowen
