/*
 * Checks the command line's `write` from outside: the real program runs on an image and a stick,
 * then its exit code, its messages and the stick's first 2 MiB are compared with what is expected.
 * The fixture gives each test its own folder and a good image. Where the stick's content matters,
 * the test reads it before the run, because afterwards it expects either the new layout followed
 * by the old content or the old content untouched. The last two tests use loop devices, for a
 * device claimed by another process and for one that reports no size.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

constexpr std::uint64_t MiB = 1 << 20;
// A real 32 MB volume (folders, files, an empty file), so that what --verify
// checks after the read-back is a consistent volume; 123 bytes more than its
// last folder cluster, so the tail ends inside a sector.
std::vector<std::uint8_t> VolumeImage() {
  std::vector<std::uint8_t> bytes = StandardVolume().Bytes();
  // The volume is 110592 bytes, 216 sectors of 512, and the tail makes it 110715. Two tests spell
  // this out in expected text, as "wrote 110715 bytes" and as "108.1 KiB" (110715 / 1024), so a
  // new size has to be carried over there.
  bytes.resize(bytes.size() + 123);
  return bytes;
}
// Leaves plenty of old content to compare behind the layout: the image and the largest gap make
// 110715 + 28672 = 139387 bytes of these 2097152.
constexpr std::size_t kLookBytes = 2 * MiB;  // the part of a stick a test compares

std::vector<std::uint8_t> NotFatx(std::size_t bytes) {
  std::vector<std::uint8_t> head = FatxImage(bytes);
  // The signature is compared with its case, so "FATx" is not FATX although one byte differs.
  // `bytes` must be at least 4.
  head[3] = 'x';
  return head;
}

class CliWrite : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(image_, bytes_); }
  // A stick stand-in of `size` bytes whose first 2 MiB are old content.
  void MakeStick(const std::string& path, std::uint64_t size, bool fatx) {
    // A stick under 2 MiB gets a head cut to its own size, such as 40000 bytes. The explicit type
    // lets std::min compare `size` with kLookBytes even where size_t is not uint64_t.
    MakeDeviceFile(path, size, fatx ? FatxImage(std::min<std::uint64_t>(size, kLookBytes))
                                    : NotFatx(std::min<std::uint64_t>(size, kLookBytes)));
  }
  // The stick holds the layout for `gap`, and its old content after it.
  void ExpectWritten(const std::string& stick, std::uint64_t gap, const std::vector<std::uint8_t>& before) {
    std::vector<std::uint8_t> expected = ExpandedLayoutOf(bytes_, gap);
    // Without the size test, a stick shorter than the layout would put `before.begin() +
    // expected.size()` past the end. The forced 40000-byte stick is such a case: the layout alone
    // is expected, and the stick must have grown to hold it.
    if (before.size() > expected.size()) expected.insert(expected.end(), before.begin() + expected.size(), before.end());
    EXPECT_EQ(ReadRange(stick, 0, kLookBytes), expected);
  }

  // Declared first because image_ is initialised from it, and members are built in the order of
  // their declaration.
  TempDir dir_;
  std::vector<std::uint8_t> bytes_ = VolumeImage();
  std::string image_ = dir_.File("in.img");
};

TEST_F(CliWrite, ChecksTheStickBeforeWritingOntoIt) {
  // The gap is what the layout's table needs beyond the 4096 bytes of the 32 MB one. With 2-byte
  // entries for 16384-byte clusters, 64 MiB has 4096 clusters and a table of 8192 bytes, so the
  // gap is 4096; 256 MiB needs 32768 bytes, so it is 28672. The 64880640-byte stick has 3960
  // clusters, and their 7920 bytes round up to 8192 too. 300 MiB would need 40960 bytes, which no
  // layout has. Exit 7 still leaves the stick written: the bytes read back correctly, but the
  // layout does not fit the stick.
  const struct {
    std::string name;
    std::uint64_t stickBytes;
    bool fatx;
    std::vector<std::string> flags;
    int exitCode;
    std::int64_t gap;  // -1: nothing may be written
    std::string inOut, inErr;
  } cases[] = {
      {"auto, 32 MiB", 32 * MiB, true, {"--capacity", "auto"}, 0, 0, "in the 32 MB layout", ""},
      {"auto, 64 MiB", 64 * MiB, true, {"--capacity", "auto"}, 0, 4096, "in the 64 MB layout", ""},
      {"auto, a 64 MB stick's real size", 64880640, true, {"--capacity", "auto"}, 0, 4096, "64 MB", ""},
      {"auto, 256 MiB", 256 * MiB, true, {"--capacity", "auto"}, 0, 28672, "256 MB", ""},
      {"named and suiting", 128 * MiB, true, {"--capacity", "128"}, 0, 12288, "128 MB", ""},
      {"verified", 64 * MiB, true, {"--capacity", "64", "--verify"}, 0, 4096, ", verified; checking", ""},
      {"verified, the check finds the wrong layout", 64 * MiB, true, {"--capacity", "128", "--force", "--verify"}, 7,
       12288, ", verified; checking", ""},
      {"named, not suiting", 64 * MiB, true, {"--capacity", "128"}, 5, -1, "",
       "the 128 MB layout does not suit"},
      {"named, not suiting, forced", 64 * MiB, true, {"--capacity", "128", "--force"}, 0, 12288, "128 MB", ""},
      {"no capacity suits", 300 * MiB, true, {"--capacity", "auto"}, 5, -1, "", "no capacity suits"},
      {"no capacity suits, forced", 300 * MiB, true, {"--capacity", "auto", "--force"}, 5, -1, "",
       "auto cannot choose"},
      {"not FATX", 64 * MiB, false, {"--capacity", "auto"}, 5, -1, "", "does not start with \"FATX\""},
      {"not FATX, forced", 64 * MiB, false, {"--capacity", "auto", "--force"}, 0, 4096, "64 MB", ""},
      {"shorter than the layout", 40000, true, {"--capacity", "auto"}, 5, -1, "", "is shorter than the 32 MB layout"},
      {"shorter, forced", 40000, true, {"--capacity", "auto", "--force"}, 0, 0, "32 MB", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share this path, so MakeStick has to replace the previous stick, its size as well
    // as its content.
    const std::string stick = dir_.File("stick");
    MakeStick(stick, c.stickBytes, c.fatx);
    const std::vector<std::uint8_t> before = ReadRange(stick, 0, kLookBytes);
    // RunCli closes an empty standard input, so a question would get no answer; --yes settles it
    // beforehand.
    std::vector<std::string> args = {"write", image_, stick, "--yes"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());

    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.inOut)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    EXPECT_FALSE(Contains(run.err, "\r")) << "progress shown on a pipe";
    // The gap decides here, not the exit code, because the case with exit 7 has been written as
    // well.
    if (c.gap < 0) {
      EXPECT_EQ(ReadRange(stick, 0, kLookBytes), before);
    } else {
      ExpectWritten(stick, static_cast<std::uint64_t>(c.gap), before);
    }
  }
}

// What the image is, by its first bytes: a stick takes a FATX volume only,
// unless forced; a packed download is named as such.
TEST_F(CliWrite, RefusesAnImageThatIsNotFatx) {
  // `magic` is a copy, padded with 0x5A to the wanted length, so only the leading bytes can give
  // the file type away.
  const auto startingWith = [](std::vector<std::uint8_t> magic, std::size_t bytes) {
    magic.resize(bytes, 0x5A);
    return magic;
  };
  // The 300-byte gzip exits with 3, not 5: an image under 8192 bytes counts as unusable input
  // rather than a refused one, yet the hint to unpack it is still given.
  const struct {
    std::string name;
    std::vector<std::uint8_t> image;
    bool force;
    int exitCode;
    std::string inErr;
  } cases[] = {
      {"random bytes", PatternBytes(100000, 7), false, 5, "in.img does not start with \"FATX\"; add --force"},
      {"random bytes, forced", PatternBytes(100000, 7), true, 0, ""},
      {"gzip", startingWith({0x1F, 0x8B, 0x08}, 100000), false, 5, "(it starts like a gzip file: unpack it first)"},
      {"xz", startingWith({0xFD, '7', 'z', 'X', 'Z', 0}, 100000), false, 5, "like an xz file"},
      {"zstd", startingWith({0x28, 0xB5, 0x2F, 0xFD}, 100000), false, 5, "like a zstd file"},
      {"ZIP", startingWith({'P', 'K', 3, 4}, 100000), false, 5, "like a ZIP file"},
      {"a short gzip", startingWith({0x1F, 0x8B, 0x08}, 300), false, 3, "holds 300 bytes; an image needs at least 8192 (it starts like a gzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stick = dir_.File("stick");
    MakeStick(stick, 64 * MiB, true);
    const std::vector<std::uint8_t> before = ReadRange(stick, 0, kLookBytes);
    WriteFileBytes(image_, c.image);
    // This capacity suits the 64 MiB FATX stick, so a refusal can only come from the image.
    std::vector<std::string> args = {"write", image_, stick, "--capacity", "64", "--yes"};
    if (c.force) args.push_back("--force");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(ReadRange(stick, 0, kLookBytes), before);
    } else {
      // Four bytes are enough: the stick began with "FATX" and this image does not, so equality
      // shows that the image's start replaced the stick's.
      EXPECT_EQ(ReadRange(stick, 0, 4), ReadRange(image_, 0, 4));
    }
  }
}

TEST_F(CliWrite, UnusableImageOrDrive) {
  WriteFileBytes(dir_.File("short.img"), FatxImage(100));
  MakeStick(dir_.File("stick"), 64 * MiB, true);
  std::filesystem::create_directory(dir_.path() / "folder");
  // Each row has one fault and keeps the other argument usable, so the message can be tied to that
  // fault. Exit 3 is for what cannot be opened or used, exit 2 for an argument that names no
  // drive.
  const struct {
    std::string name, image, drive;
    int exitCode;
    std::string inErr;
  } cases[] = {
      {"missing image", dir_.File("none.img"), dir_.File("stick"), 3, "cannot open " + dir_.File("none.img")},
      {"short image", dir_.File("short.img"), dir_.File("stick"), 3, "holds 100 bytes"},
      {"missing drive", image_, dir_.File("none"), 3, "cannot open " + dir_.File("none") + ": No such file"},
      {"drive is a folder", image_, dir_.File("folder"), 3, "not a file or a drive"},
      {"unknown letter", image_, "z", 2, "no drive \"z\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli({"write", c.image, c.drive, "--capacity", "auto", "--yes"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
  }
}

TEST_F(CliWrite, AsksOnATerminalAndShowsProgress) {
  const std::string stick = dir_.File("stick");
  // What is typed passes through the terminal's line handling, so "\x04" on an empty line reaches
  // the program as end of input, and that must count as a no.
  const struct {
    std::string name;
    std::vector<std::string> extra;
    std::string typed;  // into the terminal
    bool written;
  } cases[] = {
      {"agreed", {}, "yes\n", true},
      {"agreed, verified", {"--verify"}, "y\n", true},
      {"declined", {}, "no\n", false},
      {"nothing typed", {}, "\x04", false},  // end of input
      {"--yes on a terminal", {"--yes"}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeStick(stick, 64 * MiB, true);
    const std::vector<std::uint8_t> before = ReadRange(stick, 0, kLookBytes);
    std::vector<std::string> args = {"write", image_, stick, "--capacity", "auto"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun run = RunCliInTerminal(args, c.typed);

    // A terminal carries standard output and standard error together, so the texts are looked for
    // in `out`. Declining exits with 5, like a refusal.
    EXPECT_EQ(run.exitCode, c.written ? 0 : 5) << run.out;
    // A row types something exactly when it lacks --yes, so `typed` also tells whether the
    // question must appear. New rows have to keep to that.
    const bool asked = c.typed != "";
    // The question names the device, its size and its model.
    EXPECT_EQ(Contains(run.out, "onto " + stick + " (64.0 MiB, model unknown)?"), asked) << run.out;
    if (c.written) {
      // Progress counts the image without the gap: 110715 bytes are 108.1 KiB, while 4096 more
      // would show 112.1.
      EXPECT_TRUE(Contains(run.out, "\rwriting    108.1 KiB of 108.1 KiB  100%  ")) << run.out;
      EXPECT_TRUE(Contains(run.out, "/s")) << run.out;
      // Compared both ways, so the word must also be absent when --verify was not given.
      EXPECT_EQ(Contains(run.out, "verifying"), c.extra == std::vector<std::string>{"--verify"}) << run.out;
      ExpectWritten(stick, 4096, before);
    } else {
      EXPECT_TRUE(Contains(run.out, "not confirmed; nothing was written")) << run.out;
      EXPECT_EQ(ReadRange(stick, 0, kLookBytes), before);
    }
  }
}

TEST_F(CliWrite, OntoALoopDevice) {
  MakeStick(dir_.File("backing"), 64 * MiB, true);
  const std::vector<std::uint8_t> before = ReadRange(dir_.File("backing"), 0, kLookBytes);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir_.File("backing"));

  // Claimed by someone else (as a mounted file system claims it): refused.
  {
    // On a block device, O_EXCL without O_CREAT claims it, and another exclusive open fails as
    // busy. O_CLOEXEC keeps the program that RunCli starts from inheriting the descriptor.
    const int holder = open(loop->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const CliRun run = RunCli({"write", image_, loop->path(), "--capacity", "auto", "--yes"});
    // Released here because the second run below needs the device unclaimed.
    close(holder);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_TRUE(Contains(run.err, loop->path() + ": in use")) << run.err;
    EXPECT_EQ(ReadRange(loop->path(), 0, kLookBytes), before);
  }

  const CliRun run = RunCli({"write", image_, loop->path(), "--capacity", "auto", "--yes", "--verify"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Contains(run.out, "wrote 110715 bytes in the 64 MB layout onto " + loop->path() +
                                    ", verified; checking the volume on it:\n"))
      << run.out;
  // Flushed through to the file behind the device.
  ExpectWritten(dir_.File("backing"), 4096, before);
}

// A device that does not tell its size (a loop device over an empty file
// says 0 bytes, as a drive without a medium does) is an error, not a volume
// without FATX, and nothing is written; --force does not change that.
TEST_F(CliWrite, ADeviceOfUnknownSizeIsAnError) {
  WriteFileBytes(dir_.File("empty"), {});
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir_.File("empty"));
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    // The capacity is named because "auto" finds none for 0 bytes, which would be a second reason
    // to fail.
    std::vector<std::string> args = {"write", image_, loop->path(), "--capacity", "32", "--yes"};
    if (force) args.push_back("--force");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    // Compared whole, so --force may neither change the message nor add a line to it.
    EXPECT_EQ(run.err, "kallowen-cli: cannot tell the size of " + loop->path() + "\n");
  }
  const CliRun probe = RunCli({"probe", loop->path()});
  EXPECT_EQ(probe.exitCode, 3) << probe.out;
  EXPECT_TRUE(Contains(probe.err, "cannot tell the size of " + loop->path())) << probe.err;
  EXPECT_FALSE(Contains(probe.out, "no FATX")) << probe.out;
}

}  // namespace
}  // namespace kallowen::testing
