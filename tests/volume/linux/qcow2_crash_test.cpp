// SPDX-License-Identifier: GPL-3.0-or-later
// A FATX change on a unit kept in a qcow2 image (compressed, with an internal
// snapshot: every write copies a cluster), cut at every write of the image's
// file and in every order a device may keep the writes between two flushes:
// QEMU's check then finds at most leaked clusters, never an error, and the
// unit on the guest disk keeps FATX's promise (only lost clusters, each file
// as it was or as it was meant to be).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/qcow2/qcow2_medium.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/linux/qcow2_images.h"

namespace kallowen {
namespace {

using testing::FilesOn;
using testing::MemoryByteMedium;
using testing::PatternBytes;
using testing::TempDir;

const FatxTimes kTimes = FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}));
constexpr std::uint64_t kSlackBytes = 4u << 20;  // room for the image's file to grow into

// An image file held in a medium in memory, as long as the file it was read from.
class MemoryHost final : public Qcow2Host {
 public:
  MemoryHost(ByteMedium& medium, std::uint64_t fileBytes) : medium_(medium), fileBytes_(fileBytes) {}
  std::uint64_t SizeBytes() const override { return fileBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) override {
    got = offset >= medium_.SizeBytes() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), medium_.SizeBytes() - offset));
    return medium_.ReadAt(offset, into.first(got));
  }
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset + bytes.size() > medium_.SizeBytes()) return Outcome::Failure(Status::WriteFailed, path_);
    return medium_.WriteAt(offset, bytes);
  }
  Outcome Flush() override { return medium_.Flush(); }
  const std::string& Path() const override { return path_; }

 private:
  ByteMedium& medium_;
  std::uint64_t fileBytes_;
  std::string path_ = "memory.qcow2";
};

Outcome Put(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> bytes, bool replace = false) {
  return testing::PutBytes(volume, path, std::move(bytes), {kFatxArchive, kTimes}, replace);
}

// The guest disk of an image held in `bytes` (the image's file, then slack).
std::vector<std::uint8_t> Guest(const std::vector<std::uint8_t>& bytes, std::uint64_t fileBytes) {
  MemoryByteMedium file(bytes);
  MemoryHost host(file, fileBytes);
  Qcow2Medium image;
  EXPECT_TRUE(image.Open(host, Qcow2Medium::Access::Read).ok());
  std::vector<std::uint8_t> guest(static_cast<std::size_t>(image.SizeBytes()));
  EXPECT_TRUE(image.ReadAt(0, guest).ok());
  return guest;
}

struct Change {
  const char* name;
  std::function<Outcome(FatxVolume&)> run;
};

// GoogleTest names each case by it.
void PrintTo(const Change& what, std::ostream* os) { *os << what.name; }

const Change kChanges[] = {
    {"Put", [](FatxVolume& v) { return Put(v, "/new", PatternBytes(90000, 5)); }},
    {"PutReplacing", [](FatxVolume& v) { return Put(v, "/a/file", PatternBytes(70000, 7), true); }},
    {"Mkdir", [](FatxVolume& v) { return v.MakeFolder("/a/b", kTimes); }},
};

// Each file as it was before the change or as the change makes it.
void ExpectBeforeOrAfter(const testing::FatxFiles& now, const testing::FatxFiles& before,
                         const testing::FatxFiles& after) {
  for (const auto& [path, bytes] : now) {
    const auto was = before.find(path);
    const auto will = after.find(path);
    EXPECT_TRUE((was != before.end() && was->second == bytes) || (will != after.end() && will->second == bytes)) << path;
  }
  for (const auto& [path, bytes] : before) {
    if (now.count(path) == 0) {
      EXPECT_EQ(after.count(path), 0u) << path << " is gone";
    }
  }
}

class Qcow2CutTest : public ::testing::TestWithParam<Change> {};

TEST_P(Qcow2CutTest, ACutAtAnyWriteLeavesAtMostLeaksAndKeepsFatxsPromise) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  MemoryByteMedium unit(testing::FormattedUnit(8u << 20, 1));
  {
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(unit, FatxVolume::Mode::Change).ok());
    ASSERT_TRUE(volume.MakeFolder("/a", kTimes).ok());
    ASSERT_TRUE(Put(volume, "/a/file", PatternBytes(40000, 1)).ok());
    ASSERT_TRUE(Put(volume, "/top", PatternBytes(70000, 4)).ok());
  }
  const testing::FatxFiles before = FilesOn(unit.Bytes());
  testing::WriteRawFile(dir.File("unit.raw"), unit.Bytes());
  const std::string image = dir.File("unit.qcow2");
  testing::ConvertToQcow2(dir.File("unit.raw"), image, {"-c", "-o", "cluster_size=4096"});
  ASSERT_EQ(testing::QemuImg({"snapshot", "-c", "saved", image}).exitCode, 0);
  std::vector<std::uint8_t> start = testing::ReadFileBytes(image);
  const std::uint64_t fileBytes = start.size();
  start.resize(start.size() + kSlackBytes, 0);

  const std::string cutImage = dir.File("cut.qcow2");
  std::size_t cuts = 0;
  const Change& change = GetParam();
  {
    MemoryByteMedium file(start);
    file.Record();
    {
      MemoryHost host(file, fileBytes);
      Qcow2Medium medium;
      ASSERT_TRUE(medium.Open(host, Qcow2Medium::Access::Change).ok());
      FatxVolume volume;
      ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
      ASSERT_TRUE(change.run(volume).ok());
      ASSERT_TRUE(medium.Flush().ok());
    }
    const testing::FatxFiles after = FilesOn(Guest(file.Bytes(), fileBytes));
    testing::WriteRawFile(cutImage, file.Bytes());
    testing::ExpectCheckClean(cutImage);
    for (const testing::CrashCut& cut : file.CrashCuts(4, 12)) {
      const std::vector<std::uint8_t> bytes = file.BytesAfter(cut);
      testing::WriteRawFile(cutImage, bytes);
      testing::ExpectCheckClean(cutImage, true);
      const std::vector<std::uint8_t> guest = Guest(bytes, fileBytes);
      ExpectBeforeOrAfter(FilesOn(guest), before, after);
      testing::ExpectOnlyLostClustersThenRepair(guest);
      ++cuts;
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(cuts, 10u);
}

INSTANTIATE_TEST_SUITE_P(EveryChange, Qcow2CutTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

// A write that fails stops the image there: nothing after it is committed, and
// what is on disk is again at most leaks.
TEST(Qcow2CrashTest, AFailedWriteCommitsNothingAfterIt) {
  if (!testing::QemuImgPresent()) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  TempDir dir;
  MemoryByteMedium unit(testing::FormattedUnit(8u << 20, 1));
  testing::WriteRawFile(dir.File("unit.raw"), unit.Bytes());
  const std::string image = dir.File("unit.qcow2");
  testing::ConvertToQcow2(dir.File("unit.raw"), image, {"-c"});
  std::vector<std::uint8_t> start = testing::ReadFileBytes(image);
  const std::uint64_t fileBytes = start.size();
  start.resize(start.size() + kSlackBytes, 0);
  const std::string cutImage = dir.File("cut.qcow2");
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    MemoryByteMedium file(start);
    file.FailFromWrite(n);
    bool done = false;
    {
      MemoryHost host(file, fileBytes);
      Qcow2Medium medium;
      ASSERT_TRUE(medium.Open(host, Qcow2Medium::Access::Change).ok());
      FatxVolume volume;
      ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
      done = Put(volume, "/new", PatternBytes(90000, 5)).ok() && medium.Flush().ok();
    }
    testing::WriteRawFile(cutImage, file.Bytes());
    testing::ExpectCheckClean(cutImage, true);
    testing::ExpectOnlyLostClustersThenRepair(Guest(file.Bytes(), fileBytes));
    if (done || ::testing::Test::HasFailure() || n > 200) break;
  }
}

}  // namespace
}  // namespace kallowen
