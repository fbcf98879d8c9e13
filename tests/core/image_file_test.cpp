/*
 * Checks loading an image file into a WorkingImage and saving it back in expanded form, both when
 * that works and when it must fail. Each test starts with an empty temporary folder and image,
 * usually fills the image through LoadPattern, then calls the load or save function and compares
 * the returned status with what is on disk. The expected bytes come from a support helper given
 * the source and the gap, so the subject here is file handling. Tests that need resource limits,
 * links or special device files are left out on Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "core/capacity.h"
#include "core/image_file.h"
#ifndef _WIN32
#include "tests/support/loop_device.h"
#endif
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
// A using-declaration cannot rename a function, so a constant pointer to it gives the short name.
constexpr auto Expanded = testing::ExpandedLayoutOf;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Copies the held bytes into a vector so that EXPECT_EQ can compare them with a source and print
// the difference.
std::vector<std::uint8_t> Held(const WorkingImage& image) {
  return {image.Bytes().begin(), image.Bytes().end()};
}

#ifndef _WIN32
// Makes writes past `bytes` fail with EFBIG in this process, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Read first: the old limits supply the hard limit below and are what the destructor puts
    // back.
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
    // again, and the destructor would fail.
    rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};
#endif

// GoogleTest builds a new fixture object for each test, so no files or image bytes carry over from
// one test to the next.
class ImageFile : public ::testing::Test {
 protected:
  TempDir dir;
  WorkingImage image;

  // Writes source.img, loads it into the fixture's image and returns the bytes for comparison. It
  // uses EXPECT because ASSERT macros need a function that returns void.
  std::vector<std::uint8_t> LoadPattern(std::size_t bytes) {
    const auto source = PatternBytes(bytes);
    WriteFileBytes(dir.File("source.img"), source);
    EXPECT_TRUE(LoadImageFile(image, dir.File("source.img")).ok());
    return source;
  }
};

TEST_F(ImageFile, LoadsTheWholeFileAndReplacesTheImageHeldBefore) {
  LoadPattern(3 * HeadSize);
  // Shorter than the image loaded first, so a load that kept the old length or the old tail would
  // show.
  const auto second = PatternBytes(HeadSize + 17, 9);
  WriteFileBytes(dir.File("second.img"), second);

  ASSERT_TRUE(LoadImageFile(image, dir.File("second.img")).ok());
  EXPECT_EQ(image.ImageSize(), static_cast<std::int32_t>(second.size()));
  EXPECT_EQ(Held(image), second);
}

TEST_F(ImageFile, AFailedLoadLeavesTheImageEmpty) {
  fs::create_directory(dir.File("folder"));
  // 2 GiB exactly does not fit a signed 32-bit size; sparse, so it costs no disk.
  { std::ofstream(dir.File("huge.img")).close(); }
  fs::resize_file(dir.File("huge.img"), std::uintmax_t{1} << 31);
  WriteFileBytes(dir.File("empty.img"), {});

  // An empty file loads with Ok, yet must leave the same state as the three failures: size 0 and a
  // null buffer.
  const struct {
    const char* name;
    Status status;
  } cases[] = {
      {"missing.img", Status::OpenFailed},
      {"folder", Status::NotAByteStream},
      {"huge.img", Status::TooLarge},
      {"empty.img", Status::Ok},
  };
  for (const auto& c : cases) {
    // Refilled in each round, so the emptiness checked below comes from this load and not from the
    // round before.
    LoadPattern(HeadSize);
    EXPECT_EQ(LoadImageFile(image, dir.File(c.name)).status, c.status) << c.name;
    EXPECT_EQ(image.ImageSize(), 0) << c.name;
    EXPECT_EQ(image.ImageBuffer(), nullptr) << c.name;
  }
}

TEST_F(ImageFile, SavesEachCapacityAndKeepsTheImageForTheNextSave) {
  const auto source = LoadPattern(5 * HeadSize + 3);
  for (StickCapacity capacity : kStickCapacities) {
    const std::string target = dir.File("out" + std::to_string(Megabytes(capacity)) + ".img");
    ASSERT_TRUE(WriteImage(image, target, GapSize(capacity)).ok());
    EXPECT_EQ(ReadFileBytes(target), Expanded(source, GapSize(capacity))) << Megabytes(capacity);
  }
  // Each save must expand the source itself; an image expanded in place would give the next
  // capacity two gaps.
  EXPECT_EQ(Held(image), source);
  // Nothing is left behind but the four images and the source.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

TEST_F(ImageFile, SavingOverALongerFileLeavesNoOldBytesBehind) {
  const auto source = LoadPattern(2 * HeadSize);
  const std::string target = dir.File("old.img");
  WriteFileBytes(target, PatternBytes(10 * HeadSize, 3));
  // Mode 0640 differs from the usual modes of new and of temporary files, so finding it afterwards
  // shows that it was carried over.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(WriteImage(image, target, 0x1000).ok());
  EXPECT_EQ(ReadFileBytes(target), Expanded(source, 0x1000));
#ifndef _WIN32  // Windows keeps no group permissions
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

TEST_F(ImageFile, SavingOverTheFileTheImageCameFromWorks) {
  // The window may save over the image it opened: the bytes are in memory.
  const auto source = LoadPattern(2 * HeadSize + 9);
  ASSERT_TRUE(WriteImage(image, dir.File("source.img"), 0x7000).ok());
  EXPECT_EQ(ReadFileBytes(dir.File("source.img")), Expanded(source, 0x7000));
}

#ifndef _WIN32  // symbolic links need a privilege on Windows
TEST_F(ImageFile, SavingThroughASymbolicLinkReplacesTheFileItPointsAt) {
  const auto source = LoadPattern(HeadSize + 100);
  WriteFileBytes(dir.File("real.img"), PatternBytes(50, 4));
  fs::create_symlink(dir.File("real.img"), dir.File("link.img"));

  ASSERT_TRUE(WriteImage(image, dir.File("link.img"), 0x3000).ok());
  // Renaming a finished file onto the link's own path would replace the link and leave real.img
  // with its old bytes.
  EXPECT_TRUE(fs::is_symlink(dir.File("link.img")));
  EXPECT_EQ(ReadFileBytes(dir.File("real.img")), Expanded(source, 0x3000));
}
#endif

TEST_F(ImageFile, RefusesAnImageShorterThanTheHeadBeforeOpeningAnything) {
  const auto old = PatternBytes(HeadSize, 6);
  WriteFileBytes(dir.File("old.img"), old);
  // HeadSize - 1 is the longest image that must still be refused.
  for (std::size_t held : {std::size_t{0}, std::size_t{4}, std::size_t{HeadSize - 1}}) {
    if (held) LoadPattern(held); else image.Release();
    EXPECT_EQ(WriteImage(image, dir.File("old.img"), 0x1000).status, Status::NoImage);
    EXPECT_EQ(WriteImage(image, dir.File("new.img"), 0).status, Status::NoImage);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("old.img")), old);
  EXPECT_FALSE(fs::exists(dir.File("new.img")));
}

TEST_F(ImageFile, TargetsThatCannotBeOpenedFail) {
  LoadPattern(HeadSize);
  for (const std::string& target : {dir.File("no/such/folder/out.img"), dir.path().string()}) {
    const Outcome outcome = WriteImage(image, target, 0x1000);
    EXPECT_EQ(outcome.status, Status::OpenFailed) << target;
    // A failed open carries the system's error number, unlike the refusal of a block device
    // further down, which reports 0.
    EXPECT_NE(outcome.osError, 0) << target;
  }
}

// A full device and a file size limit are POSIX things.
#ifndef _WIN32
TEST_F(ImageFile, AFullDeviceIsAFailureNotASuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  LoadPattern(2 * HeadSize);
  // The device can be opened, but writes to it fail with ENOSPC, so the error must come from the
  // write stage.
  const Outcome outcome = WriteImage(image, "/dev/full", 0x1000);
  EXPECT_EQ(outcome.status, Status::WriteFailed);
  EXPECT_EQ(outcome.osError, ENOSPC);
}

TEST_F(ImageFile, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  LoadPattern(16 * HeadSize);
  const auto old = PatternBytes(HeadSize, 8);
  WriteFileBytes(dir.File("old.img"), old);
  {
    // The image is 16 heads long and the limit is 4, so the save breaks off partway. The block
    // ends the limit before the checks that follow.
    FileSizeLimit limit(4 * HeadSize);
    const Outcome outcome = WriteImage(image, dir.File("old.img"), 0x7000);
    EXPECT_EQ(outcome.status, Status::WriteFailed);
    // The path reported is the one the caller gave, not that of a temporary file.
    EXPECT_EQ(outcome.path, dir.File("old.img"));
  }
  EXPECT_EQ(ReadFileBytes(dir.File("old.img")), old);
  // The two files are source.img and old.img; a temporary file left behind would make three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(ImageFile, AFileThatReportsNoLengthButHasBytesIsNotTakenForEmpty) {
  LoadPattern(HeadSize);
  // /proc files report 0 bytes and are made up as they are read.
  EXPECT_EQ(LoadImageFile(image, "/proc/self/status").status, Status::LengthUnknown);
  EXPECT_EQ(image.ImageSize(), 0);
}

TEST_F(ImageFile, ABlockDeviceIsRefusedAsAnImageFileAndLeftUntouched) {
  LoadPattern(2 * HeadSize);
  const auto before = PatternBytes(4 * HeadSize, 3);
  WriteFileBytes(dir.File("stick"), before);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  const Outcome refused = WriteImage(image, loop->path(), 0x1000);
  EXPECT_EQ(refused.status, Status::TargetIsDevice);
  EXPECT_EQ(refused.osError, 0) << "refused before any open";
  EXPECT_EQ(refused.path, loop->path());
  EXPECT_EQ(ReadFileBytes(loop->path()), before);
}

TEST_F(ImageFile, TheOutputMustNotBeTheInputFileByAnyName) {
  WriteFileBytes(dir.File("in.img"), PatternBytes(HeadSize));
  // The same bytes as in.img but a separate file, so comparing contents would wrongly refuse it.
  WriteFileBytes(dir.File("other.img"), PatternBytes(HeadSize));
  fs::create_symlink(dir.File("in.img"), dir.File("link.img"));
  // A hard link has a path of its own that resolves to nothing else, so only the file's identity
  // can reveal it.
  fs::create_hard_link(dir.File("in.img"), dir.File("hard.img"));
  const struct {
    std::string output;
    Status status;
  } cases[] = {
      {dir.File("in.img"), Status::SameFile},
      {dir.path().string() + "/./in.img", Status::SameFile},
      {dir.File("link.img"), Status::SameFile},
      {dir.File("hard.img"), Status::SameFile},
      {dir.File("other.img"), Status::Ok},
      {dir.File("new.img"), Status::Ok},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckOutputIsNotInput(dir.File("in.img"), c.output).status, c.status) << c.output;
}

#endif  // _WIN32

}  // namespace
}  // namespace kallowen
