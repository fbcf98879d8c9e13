/*
 * Runs the convert and dump commands on files in a temporary folder and compares what they write,
 * byte for byte, with results worked out in the test. For convert, the expected bytes come from
 * ExpandedLayoutOf, and in one test also from the library's own WriteImage. For dump they are the
 * leading bytes of the input. The failure cases also check the exit code, the path named in the
 * message and that no wrong or partial output is left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/image_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;

// An image length that is no multiple of anything, so a dropped or shifted tail shows.
constexpr std::size_t kImageBytes = 65536 + 123;

// The input is loaded into a WorkingImage once, and WriteImage then makes a reference file for
// each capacity, against which the program's output is held.
TEST(CliConvert, EachCapacityGivesTheWindowsSaveByteForByte) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes = FatxImage(kImageBytes);
  WriteFileBytes(dir.File("in.img"), bytes);
  WorkingImage image;
  ASSERT_TRUE(LoadImageFile(image, dir.File("in.img")).ok());

  // The gap is 4096 bytes for each 32 MB beyond the first: 256 MB is eight times 32, so 7 * 4096 =
  // 28672. For 64 MB the output is 65659 + 4096 = 69755 bytes long.
  for (const auto& [megabytes, gap] : {std::pair{32, 0}, {64, 4096}, {128, 12288}, {256, 28672}}) {
    SCOPED_TRACE(megabytes);
    // The window saves through WriteImage(path, Create, gap).
    ASSERT_TRUE(WriteImage(image, dir.File("window.img"), static_cast<std::uint64_t>(gap)).ok());
    // The capacity with or without its unit.
    for (const char* unit : {"", "MB"}) {
      // out.img is never removed between runs, so all runs but the first also replace an existing
      // file.
      const CliRun run =
          RunCli({"convert", dir.File("in.img"), dir.File("out.img"), "--capacity", std::to_string(megabytes) + unit});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err, "");
      const auto out = ReadFileBytes(dir.File("out.img"));
      EXPECT_EQ(out.size(), kImageBytes + static_cast<std::size_t>(gap));
      EXPECT_EQ(out, ReadFileBytes(dir.File("window.img")));
      // This reference is computed from the input bytes alone, so it would catch an error that the
      // program and WriteImage have in common.
      EXPECT_EQ(out, ExpandedLayoutOf(bytes, static_cast<std::uint64_t>(gap)));
    }
  }
}

// Each case puts a known file at out.img, runs a convert that must fail, and then checks both that
// file and the number of entries in the folder.
TEST(CliConvert, FailuresNameThePathAndLeaveNoPartialOutput) {
  TempDir dir;
  WriteFileBytes(dir.File("in.img"), FatxImage(kImageBytes));
  WriteFileBytes(dir.File("short.img"), FatxImage(4000));
  fs::create_directory(dir.path() / "folder");
  // Twice the input's length and with other contents, so a truncated or partly overwritten file
  // would differ from it.
  const std::vector<std::uint8_t> old = PatternBytes(kImageBytes * 2, 9);

  // Exit code 3 is for the image that is read and 4 for the output. Files under /proc give their
  // size as 0 although they have text, so a length check alone would take them for empty.
  // /dev/full can be opened, but each write fails for lack of space.
  const struct {
    std::string name, image, out;
    int exitCode;
    std::string inErr;
  } cases[] = {
      {"missing image", dir.File("none.img"), dir.File("out.img"), 3, "cannot open " + dir.File("none.img") + ": No such file"},
      {"short image", dir.File("short.img"), dir.File("out.img"), 3, "holds 4000 bytes"},
      {"image is a folder", dir.File("folder"), dir.File("out.img"), 3, dir.File("folder")},
      {"image reports no length (/proc)", "/proc/self/status", dir.File("out.img"), 3,
       "/proc/self/status: reports a length of 0 but has content"},
      {"no such output folder", dir.File("in.img"), dir.File("nowhere/out.img"), 4,
       "cannot open for writing " + dir.File("nowhere/out.img") + ": No such file"},
      {"output is a folder", dir.File("in.img"), dir.File("folder"), 4,
       dir.File("folder") + ": is a folder, not a file or a drive"},
      {"full device", dir.File("in.img"), "/dev/full", 4, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.File("out.img"), old);  // what was there before stays as it was
    const CliRun run = RunCli({"convert", c.image, c.out, "--capacity", "64"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.img")), old);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    // The four are in.img, short.img, folder and out.img. A temporary file beside the output would
    // be a fifth.
    EXPECT_EQ(entries, 4u) << "a temporary file was left behind";
  }
}

// A converter converts what it is given, and says what it is not.
TEST(CliConvert, WarnsOfAnInputThatIsNotFatxAndStillWritesIt) {
  TempDir dir;
  const struct {
    std::string name;
    std::vector<std::uint8_t> head;
    std::string warning;  // "" for none
  } cases[] = {
      {"FATX", {'F', 'A', 'T', 'X'}, ""},
      {"random bytes", {0x13, 0x37}, "is not a FATX volume (it does not start with \"FATX\"); writing it all the same"},
      {"gzip", {0x1F, 0x8B}, "is not a FATX volume (it starts like a gzip file: unpack it first); writing it all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = PatternBytes(kImageBytes, 4);
    // Only the first bytes are replaced and the rest stays a pattern, so the warning can depend on
    // nothing but how the file starts.
    std::copy(c.head.begin(), c.head.end(), bytes.begin());
    WriteFileBytes(dir.File("in.img"), bytes);
    const CliRun run = RunCli({"convert", dir.File("in.img"), dir.File("out.img"), "--capacity", "64"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (c.warning.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the message begins with the warning and the path.
      EXPECT_EQ(run.err.rfind("kallowen-cli: warning: " + dir.File("in.img"), 0), 0u) << run.err;
      EXPECT_TRUE(Contains(run.err, c.warning)) << run.err;
    }
    // The output is the same with or without a warning: 64 MB means a gap of 4096 bytes for any
    // input.
    EXPECT_EQ(ReadFileBytes(dir.File("out.img")), ExpandedLayoutOf(bytes, 4096));
  }
}

// The old file has 3 * 65659 = 196977 bytes and the new one 65659 + 12288 = 77947, so a file
// written over without being cut would keep an old tail.
TEST(CliConvert, ReplacesALongerFileWhole) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes = FatxImage(kImageBytes);
  WriteFileBytes(dir.File("in.img"), bytes);
  WriteFileBytes(dir.File("out.img"), PatternBytes(kImageBytes * 3, 5));
  ASSERT_EQ(RunCli({"convert", dir.File("in.img"), dir.File("out.img"), "--capacity", "128"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.img")), ExpandedLayoutOf(bytes, 12288));
}

// The drive's 300000 bytes lie between the default of 131072 and the 1M one case asks for, so both
// a cut copy and a drive that ends early are covered.
TEST(CliDump, CopiesTheFirstBytesOfADrive) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = FatxImage(300000);
  WriteFileBytes(dir.File("drive"), drive);
  WriteFileBytes(dir.File("small"), FatxImage(20000));
  WriteFileBytes(dir.File("tiny"), FatxImage(5000));
  // n must not be greater than the drive's 300000 bytes, or the range would run past its end.
  const auto prefix = [&](std::size_t n) { return std::vector<std::uint8_t>(drive.begin(), drive.begin() + n); };

  // A drive that ends early is no failure: asking for 1M copies all 300000 bytes with a note and
  // exit code 0, and 20000 bytes pass as well. At 5000 bytes the dump is refused and makes no
  // file.
  const struct {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::uint8_t> out;  // empty: no file is made
    std::string inErr;
  } cases[] = {
      {"default size", {"dump", dir.File("drive"), dir.File("out")}, 0, prefix(131072), ""},
      {"--bytes", {"dump", dir.File("drive"), dir.File("out"), "--bytes", "8192"}, 0, prefix(8192), ""},
      {"--bytes in KiB", {"dump", dir.File("drive"), dir.File("out"), "--bytes", "16K"}, 0, prefix(16384), ""},
      {"--bytes in MiB, past the end", {"dump", dir.File("drive"), dir.File("out"), "--bytes=1M"}, 0, drive,
       "ends after 300000 bytes"},
      {"drive ends early", {"dump", dir.File("small"), dir.File("out")}, 0, FatxImage(20000), "ends after 20000 bytes"},
      {"drive shorter than a head", {"dump", dir.File("tiny"), dir.File("out")}, 3, {}, "holds only 5000 bytes"},
      {"missing drive", {"dump", dir.File("none"), dir.File("out")}, 3, {}, "cannot open " + dir.File("none")},
      {"unwritable output", {"dump", dir.File("drive"), "/dev/full"}, 4, {}, "cannot write /dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the output of the case before would hide a dump that wrote nothing, and would
    // fail the cases that expect no file.
    std::filesystem::remove(dir.File("out"));
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    EXPECT_EQ(fs::exists(dir.File("out")), !c.out.empty());
    if (!c.out.empty()) {
      EXPECT_EQ(ReadFileBytes(dir.File("out")), c.out);
    }
    // The number reported is what was copied, not what was asked for: 300000 for --bytes=1M.
    // args[1] is the drive.
    if (c.exitCode == 0) {  // says what it wrote
      EXPECT_TRUE(Contains(run.out, "wrote the first " + std::to_string(c.out.size()) + " bytes of " + c.args[1] +
                                        " into " + dir.File("out")))
          << run.out;
    }
  }
}

}  // namespace
}  // namespace kallowen::testing
