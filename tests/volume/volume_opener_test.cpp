// SPDX-License-Identifier: GPL-3.0-or-later
// Every open of a volume goes through the opener of the context the operation
// is handed, with the context's leave to ask, and whatever handle it gives is
// held to the same checks as one the system opened.
#include <gtest/gtest.h>

#include <functional>

#include "core/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/fake_opener.h"
#include "tests/volume/status_printer.h"
#include "volume/drive_ops.h"
#include "volume/fatx_volume_check.h"
#include "volume/verify_stick.h"
#include "volume/volume_medium.h"

namespace kallowen {
namespace {

using testing::CountingOpener;
using testing::FatxImage;
using testing::ReadFileBytes;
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
    const ProbeResult probe = ProbeDrive(image, volume, SystemAccess());
    ASSERT_TRUE(probe.isFatx);
    probed = probe.medium;
    WriteFileBytes(dir.File("source.img"), FatxImage(3 * HeadSize + 5));
    ASSERT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());
  }

  Outcome OpenFor(Access access, const AccessContext& context) {
    RawVolume raw;
    return raw.Open(volume, access, context);
  }

  static std::map<Access, int> StickWriteOpens() {
    if (ExclusiveOpenActsOnMedium()) return {{Access::Read, 1}, {Access::ExclusiveUpdate, 1}};
    return {{Access::ExclusiveUpdate, 1}};
  }

  struct Operation {
    const char* name;
    std::function<Outcome(const AccessContext&)> run;
    std::map<Access, int> opens;  // the opens it asks for
    bool writes;
  };

  std::vector<Operation> Operations() {
    using Context = const AccessContext&;
    return {
        {"open for reading", [this](Context c) { return OpenFor(Access::Read, c); }, {{Access::Read, 1}}, false},
        {"open uncached", [this](Context c) { return OpenFor(Access::UncachedRead, c); },
         {{Access::UncachedRead, 1}}, false},
        {"open for update", [this](Context c) { return OpenFor(Access::ExclusiveUpdate, c); },
         {{Access::ExclusiveUpdate, 1}}, false},
        {"probe", [this](Context c) { WorkingImage scratch; return ProbeDrive(scratch, volume, c).outcome; },
         {{Access::Read, 1}}, false},
        {"read", [this](Context c) { WorkingImage scratch; return ReadDrive(scratch, volume, c, 0, 100); },
         {{Access::Read, 1}}, false},
        {"dump",
         [this](Context c) {
           WorkingImage scratch;
           return DumpDrive(scratch, volume, c, dir.File("dump.img"));
         },
         {{Access::Read, 1}}, false},
        {"check", [this](Context c) { return CheckVolume(volume, c).outcome; }, {{Access::Read, 1}}, false},
        {"read back", [this](Context c) { return VerifyStick(image, volume, c, StickCapacity::Mb64).outcome; },
         {{Access::UncachedRead, 1}}, false},
        {"volume for reading",
         [this](Context c) {
           VolumeMedium medium;
           return medium.Open(volume, VolumeMedium::Access::Read, c);
         },
         {{Access::Read, 1}}, false},
        {"volume for a change",
         [this](Context c) {
           VolumeMedium medium;
           return medium.Open(volume, VolumeMedium::Access::Change, c);
         },
         {{Access::ExclusiveUpdate, 1}}, false},
        // One exclusive open; a shared look first only where that open acts on the medium.
        {"stick write", [this](Context c) { return WriteStick(image, volume, c, probed, StickCapacity::Mb64); },
         StickWriteOpens(), true},
        // The read-back and the check run on the write's own open: no other.
        {"stick write, read back and checked",
         [this](Context c) {
           VerifyResult verified;
           const Outcome written =
               WriteStick(image, volume, c, probed, StickCapacity::Mb64, nullptr, [&](RawVolume& written) {
                 verified = VerifyStick(image, written, StickCapacity::Mb64);
                 (void)CheckVolume(written);
               });
           return written.ok() && !verified.matches ? Outcome::Failure(Status::ReadFailed, volume) : written;
         },
         StickWriteOpens(), true},
    };
  }
};

// Each open also carries the context's leave to ask the user, either way.
TEST_F(ThroughTheOpener, EveryOperationAsksTheOpenerForTheAccessItNeeds) {
  for (const bool mayAsk : {false, true}) {
    for (const Operation& operation : Operations()) {
      SCOPED_TRACE(std::string(operation.name) + (mayAsk ? ", may ask" : ", asking nobody"));
      WriteFileBytes(volume, old);
      CountingOpener opener;
      EXPECT_TRUE(operation.run(opener.Context(mayAsk)).ok());
      EXPECT_EQ(opener.calls, operation.opens);
      EXPECT_EQ(opener.mayAsk, std::vector<bool>(opener.mayAsk.size(), mayAsk));
      EXPECT_EQ(ReadFileBytes(volume) != old, operation.writes);
    }
  }
}

// Were anything to open the volume itself, it would succeed here.
TEST_F(ThroughTheOpener, AnOpenerThatRefusesStopsEveryOperationWithItsOutcome) {
  const Outcome refusal = Outcome::Failure(Status::DeviceBusy, volume, 16);
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    CountingOpener opener;
    opener.refusal = refusal;
    const Outcome outcome = operation.run(opener.Context());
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

  EXPECT_EQ(WriteStick(image, volume, opener.Context(), probed, StickCapacity::Mb64).status, Status::MediumChanged);
  EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 1);
  EXPECT_EQ(ReadFileBytes(volume), old);
  EXPECT_EQ(ReadFileBytes(other), old);
}

}  // namespace
}  // namespace kallowen
