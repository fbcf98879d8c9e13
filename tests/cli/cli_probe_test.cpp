#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"

namespace kallowen::testing {
namespace {

// Exit code 0 means the signature was found, 1 that the content was read but lacks it, and 3 that
// the path could not be read as a file or drive. The signature is matched by case and order, and
// four bytes are enough.
TEST(CliProbe, AnswersByExitCode) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  const struct {
    std::string name;
    std::vector<std::uint8_t> content;  // empty name below: no file
    // Tells an empty file from a missing one, since both rows have no content.
    bool makeFile;
    int exitCode;
    std::string inOut, inErr;
  } cases[] = {
      {"fatx", FatxImage(16384), true, 0, ": FATX", ""},
      {"signature alone", BytesOf("FATX"), true, 0, ": FATX", ""},
      {"lower-case x", BytesOf("FATx and more"), true, 1, ": no FATX", ""},
      {"reversed", BytesOf("XTAF and more"), true, 1, ": no FATX", ""},
      {"three bytes", BytesOf("FAT"), true, 1, ": no FATX", ""},
      {"empty", {}, true, 1, ": no FATX", ""},
      {"missing", {}, false, 3, "", "No such file or directory"},
      {"folder", {}, false, 3, "", "not a file or a drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name == "folder" ? dir.File("folder") : dir.File(c.name);
    if (c.makeFile) WriteFileBytes(path, c.content);
    const CliRun run = RunCli({"probe", path});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.inOut)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.inErr)) << run.err;
    // A failure must name the path it concerns, besides giving the reason.
    if (c.exitCode == 3) {
      EXPECT_TRUE(Contains(run.err, path)) << run.err;
    }
  }
}

TEST(CliGeometry, ReportsTheWindowsLinesOrWhyNot) {
  TempDir dir;
  WriteFileBytes(dir.File("file"), FatxImage(16384));

  CliRun run = RunCli({"geometry", dir.File("file")});
  EXPECT_EQ(run.exitCode, 3);
  // Standard output carries this fixed line alone; the path and the reason go to standard error.
  EXPECT_EQ(run.out, "Cannot determine geometry\n");
  EXPECT_TRUE(Contains(run.err, dir.File("file")));

  run = RunCli({"geometry", dir.File("none")});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "Cannot determine geometry\n");
  EXPECT_TRUE(Contains(run.err, "No such file or directory")) << run.err;

  // A block device: the same lines as the window's report, whatever the system answers.
  WriteFileBytes(dir.File("stick"), FatxImage(1 << 20));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  const GeometryReport report = ShowGeometry(loop->path(), SystemAccess());
  run = RunCli({"geometry", loop->path()});
  // The system may refuse geometry for a loop device too, so the expected code follows the report
  // instead of being fixed at 0.
  EXPECT_EQ(run.exitCode, report.ok ? 0 : 3);
  std::string expected;
  for (const std::string& line : report.lines) {
    // The report's blank lines are left out by the command, so they are left out here before the
    // exact comparison.
    if (!line.empty()) expected += line + "\n";
  }
  EXPECT_EQ(run.out, expected);
}

// The JSON object of `drives --json` that names `device`; "" when none does.
std::string JsonEntryOf(const std::string& json, const std::string& device) {
  // The closing quote is part of the search, so /dev/loop1 does not match the entry of
  // /dev/loop10.
  const std::size_t at = json.find("\"device\": \"" + device + "\"");
  if (at == std::string::npos) return {};
  // The nearest braces on either side bound the entry, which holds only while entries contain no
  // nested object and no brace inside a string.
  const std::size_t start = json.rfind('{', at);
  return json.substr(start, json.find('}', at) + 1 - start);
}

// Other tests attach and detach loop devices meanwhile, and letters follow
// the kernel's names: each listing is searched by device, never by a letter
// taken from another listing.
TEST(CliDrives, ListsAFatxStickAndItsLetterWorks) {
  TempDir dir;
  WriteFileBytes(dir.File("stick"), FatxImage(1 << 20));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  const std::string name = std::filesystem::path(loop->path()).filename().string();

  const CliRun text = RunCli({"drives"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The two spaces after the name keep loop1 from matching loop10.
  const std::size_t at = text.out.find(": " + name + "  ");
  if (at == std::string::npos) GTEST_SKIP() << "the drive list does not show " << loop->path() << ":\n" << text.out;
  // The match starts at the colon, so one character back is the drive letter that opens the line.
  const std::size_t lineStart = at - 1;
  const std::string line = text.out.substr(lineStart, text.out.find('\n', at) - lineStart);
  EXPECT_TRUE(line.ends_with(": " + name + "  1.0 MiB  FATX")) << line;

  // A letter is good for the listing it came from; should the next command
  // see another list, it names another device, and the test asks again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const CliRun json = RunCli({"drives", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.front(), '[');
    const std::string entry = JsonEntryOf(json.out, loop->path());
    ASSERT_FALSE(entry.empty()) << json.out;
    // The searched key, with its colon, space and opening quote, is 11 characters long; the letter
    // is the one after it.
    const std::string letter = entry.substr(entry.find("\"letter\": \"") + 11, 1);
    EXPECT_TRUE(Contains(entry, "\"name\": \"" + name + "\"")) << entry;
    EXPECT_TRUE(Contains(entry, "\"sizeBytes\": 1048576, \"text\": \"" + letter + ": " + name +
                                    "  1.0 MiB\", \"fatx\": true}"))
        << entry;

    const CliRun probe = RunCli({"probe", letter});
    // A mismatch on the first four tries takes a new listing. The fifth goes on to the checks
    // below, so a letter that keeps failing fails the test.
    if (probe.out != loop->path() + ": FATX\n" && attempt < 4) continue;
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, loop->path() + ": FATX\n");
    break;
  }
}

// The disk under the root file system, where the list shows it: read like
// any other, and said to be the system's (the refusal itself is tested with a
// loop device the check is told to mark, never on the real disk).
TEST(CliDrives, TheDiskUnderTheRootIsShownAsTheSystemDisk) {
  struct stat root {};
  ASSERT_EQ(::stat("/", &root), 0);
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(
      "/sys/dev/block/" + std::to_string(major(root.st_dev)) + ":" + std::to_string(minor(root.st_dev)), error);
  if (error) GTEST_SKIP() << "the root file system is on no block device (a container's overlay?)";
  const CliRun json = RunCli({"drives", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::string entry = JsonEntryOf(json.out, "/dev/" + device.filename().string());
  if (entry.empty()) GTEST_SKIP() << "the drive list does not show " << device << ":\n" << json.out;
  EXPECT_TRUE(Contains(entry, ", \"systemDisk\": true}")) << entry;

  const CliRun text = RunCli({"drives"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::size_t at = text.out.find(": " + device.filename().string() + "  ");
  ASSERT_NE(at, std::string::npos) << text.out;
  const std::string line = text.out.substr(at, text.out.find('\n', at) - at);
  EXPECT_TRUE(line.ends_with(", the disk this system runs from (never written)")) << line;

  // A write is refused before anything else is said of it. Were the check
  // wrong, the write would still stop: no --force for a disk without "FATX",
  // no --yes and no terminal to confirm on.
  TempDir dir;
  WriteFileBytes(dir.File("unit.img"), FatxImage(16384));
  const std::string disk = "/dev/" + device.filename().string();
  const CliRun write = RunCli({"write", dir.File("unit.img"), disk, "--capacity", "auto"});
  EXPECT_EQ(write.exitCode, 5);
  EXPECT_EQ(write.err, "kallowen-cli: " + disk +
                           ": the disk this system runs from (or on it): Kallowen does not write to it; nothing "
                           "written\n");
}

}  // namespace
}  // namespace kallowen::testing
