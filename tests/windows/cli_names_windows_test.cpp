// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli.exe started as a Windows shell starts it: one wide command
// line. Names outside the ANSI code page (é, Greek, Chinese, an emoji outside
// the 16-bit range), a non-ASCII folder and a path longer than MAX_PATH (typed
// so, or a short relative name in a deep working folder) must reach the files
// whole, through every command that opens one, and show in the output as
// typed (UTF-8 into a file or pipe).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "tests/support/fatx_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"
#include "tests/windows/cli_run_windows.h"

namespace kallowen::testing {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

struct NameCase {
  const char* label;
  std::string folder;  // under the case's own folder, "" for none; "\\" between levels
  std::string name;    // the image's file name; the other files get prefixes
};

TEST(WindowsCliNames, EveryCommandOpensAndShowsTheNameAsTyped) {
  // 5 levels of 53 characters (66 UTF-16 units with the é's): well past MAX_PATH.
  std::string deep;
  for (int level = 0; level < 5; ++level) {
    deep += (level == 0 ? "" : "\\") + std::string("niveau-") + std::to_string(level) + "-" +
            std::string(30, 'x') + "-été-déjà-là";
  }
  const NameCase cases[] = {
      {"Latin", "", "imagé.img"},
      {"Greek", "", "εικόνα.img"},
      {"Chinese", "", "映像文件.img"},
      {"EmojiOutsideTheBmp", "", "💾 stick.img"},
      {"NonAsciiFolder", "Ordner ä\\φάκελος 文件夹", "image.img"},
      {"LongerThanMaxPath", deep, "très-long.img"},
  };
  const std::vector<std::uint8_t> volume = StandardVolume().Bytes();
  const std::vector<std::uint8_t> expanded = ExpandedLayoutOf(volume, GapSize(StickCapacity::Mb64));
  TempDir dir;
  const std::wstring base = dir.path().wstring();

  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A folder of each case's own, so the listing below sees only its files.
    std::wstring folder = base + L"\\" + Wide(c.label);
    ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr));
    if (!c.folder.empty()) {
      std::wstring rest = Wide(c.folder);
      for (std::size_t at = 0; at != std::wstring::npos;) {
        const std::size_t next = rest.find(L'\\', at);
        folder += L"\\" + rest.substr(at, next == std::wstring::npos ? next : next - at);
        ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr)) << Utf8(folder);
        at = next == std::wstring::npos ? next : next + 1;
      }
    }
    const std::wstring name = Wide(c.name);
    const std::wstring image = folder + L"\\" + name;
    const std::wstring converted = folder + L"\\out " + name;
    const std::wstring dumped = folder + L"\\dump " + name;
    const std::wstring stick = folder + L"\\stick " + name;  // a file standing in for a 64 MiB stick
    if (std::string(c.label) == "LongerThanMaxPath") {
      ASSERT_GT(converted.size(), static_cast<std::size_t>(MAX_PATH));
    }
    WriteWhole(image, volume, volume.size());
    WriteWhole(stick, volume, 64 * kMiB);  // FATX, but in the 32 MB layout, which this size does not suit

    const CliRun probe = RunCli({L"probe", image}, base);
    EXPECT_EQ(probe.exitCode, 0u) << probe.err;
    EXPECT_TRUE(Contains(probe.out, Utf8(image) + ": FATX")) << probe.out;

    const CliRun convert = RunCli({L"convert", image, converted, L"--capacity", L"64"}, base);
    EXPECT_EQ(convert.exitCode, 0u) << convert.err;
    EXPECT_EQ(ReadStart(converted, expanded.size() + 1), expanded);

    const CliRun dump = RunCli({L"dump", converted, dumped, L"--bytes", L"16384"}, base);
    EXPECT_EQ(dump.exitCode, 0u) << dump.err;
    EXPECT_EQ(ReadStart(dumped, 16385), std::vector<std::uint8_t>(expanded.begin(), expanded.begin() + 16384));

    const CliRun before = RunCli({L"check", stick}, base);
    EXPECT_EQ(before.exitCode, 7u) << before.out << before.err;
    const CliRun write = RunCli({L"write", image, stick, L"--capacity", L"64", L"--yes"}, base);
    EXPECT_EQ(write.exitCode, 0u) << write.out << write.err;
    EXPECT_EQ(ReadStart(stick, expanded.size()), expanded);
    const CliRun check = RunCli({L"check", stick}, base);
    EXPECT_EQ(check.exitCode, 0u) << check.out << check.err;
    EXPECT_TRUE(Contains(check.out, Utf8(stick) + ": FATX")) << check.out;
    EXPECT_TRUE(Contains(check.out, "verdict   consistent, and its layout suits the medium")) << check.out;

    // Nothing else beside them: no temporary file left, no name mangled into another.
    std::vector<std::wstring> left = Listing(folder);
    std::sort(left.begin(), left.end());
    std::vector<std::wstring> expected = {L"dump " + name, name, L"out " + name, L"stick " + name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
  }
  for (const std::wstring& name : Listing(base)) {
    const std::wstring path = base + L"\\" + name;
    if (!DeleteFileW(Long(path).c_str())) RemoveTree(path);
  }
}

// The limit is on the full path the system builds: a relative name of some 30
// characters in a working folder of 240 is past MAX_PATH, and every command
// must open it as it opens the same path typed in full.
TEST(WindowsCliNames, AShortRelativeNameInADeepFolderOpensInEveryCommand) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  constexpr std::size_t kFolderUnits = 240;  // a working folder must stay below MAX_PATH
  const std::wstring level = L"\\abcdefghijklmnopqrstuvwxyz0123456789";
  ASSERT_LT(base.size() + 2, kFolderUnits) << Utf8(base);
  std::wstring folder = base;
  while (folder.size() < kFolderUnits) {
    folder += level.substr(0, std::min(level.size(), std::max<std::size_t>(2, kFolderUnits - folder.size())));
    ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr)) << Utf8(folder);
  }
  const std::wstring image = L"a-32-MB-image-of-the-unit.img", stick = L"a-file-standing-in-for-a-stick.img",
                     converted = L"the-image-expanded-for-64-MB.img", dumped = L"the-first-16-KiB-of-it.img";
  ASSERT_GT(folder.size() + 1 + image.size(), static_cast<std::size_t>(MAX_PATH)) << "not deep enough";
  const std::vector<std::uint8_t> volume = StandardVolume().Bytes();
  const std::vector<std::uint8_t> expanded = ExpandedLayoutOf(volume, GapSize(StickCapacity::Mb64));
  WriteWhole(folder + L"\\" + image, volume, volume.size());
  WriteWhole(folder + L"\\" + stick, volume, 64 * kMiB);

  struct Row {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::string inOut;  // what the standard output holds
  };
  const Row rows[] = {
      {{L"probe", image}, 0, Utf8(image) + ": FATX"},
      {{L"convert", image, converted, L"--capacity", L"64"}, 0, ""},
      {{L"dump", converted, dumped, L"--bytes", L"16384"}, 0, ""},
      {{L"write", image, stick, L"--capacity", L"64", L"--yes"}, 0, ""},
      {{L"check", stick}, 0, "verdict   consistent, and its layout suits the medium"},
      {{L"ls", stick}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Utf8(row.arguments.front()));
    const CliRun run = RunCli(row.arguments, base, folder);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, row.inOut)) << run.out;
  }
  EXPECT_EQ(ReadStart(folder + L"\\" + converted, expanded.size() + 1), expanded);
  EXPECT_EQ(ReadStart(folder + L"\\" + dumped, 16385),
            std::vector<std::uint8_t>(expanded.begin(), expanded.begin() + 16384));
  EXPECT_EQ(ReadStart(folder + L"\\" + stick, expanded.size()), expanded);
  std::vector<std::wstring> left = Listing(folder);
  std::sort(left.begin(), left.end());
  std::vector<std::wstring> expected = {converted, dumped, image, stick};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected) << "a temporary file left";
  for (const std::wstring& name : Listing(base)) RemoveTree(base + L"\\" + name);
}

// cmd completes a folder as "out\My Saves\": quoted, its last backslash
// turns the closing quote into part of the argument and glues on what follows.
// The program says so instead of failing on a name no file has.
TEST(WindowsCliNames, AQuotedPathEndingInABackslashIsExplained) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  const struct {
    std::vector<std::wstring> arguments;  // each is quoted on the command line
    std::string named;                    // the argument as the program received it
  } rows[] = {
      {{L"convert", L"in.img", L"out\\My Saves\\"}, "argument 3 (out\\My Saves\")"},
      {{L"get", L"mu.img", L"/4d530004", L"out\\", L"--yes"}, "argument 4 (out\" --yes)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.named);
    const CliRun run = RunCli(row.arguments, base, base);
    EXPECT_EQ(run.exitCode, 2u) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, row.named + " holds a quote: a quoted path that ends in a backslash")) << run.err;
  }
}

// Paths on the unit as a Windows user types them, and messages that say what
// is wrong with a path instead of the system's "Access denied". (A read-only
// image is refused only outside Wine run as root: see cli_text_windows_test.cpp.)
TEST(WindowsCliWords, BackslashesSeparateAndMessagesNameTheTrouble) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  const std::wstring image = base + L"\\unit.img";
  const std::wstring folder = base + L"\\saves";
  const std::wstring blank = base + L"\\blank.img";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_EQ(RunCli({L"format", image}, base).exitCode, 0u);
  WriteWhole(blank, {}, 8 * kMiB);
  const std::string noFatx = ": not a FATX volume (no \"FATX\" or no 16 KiB clusters); format it first with "
                             "kallowen-cli format ";

  const struct {
    const char* label;
    std::vector<std::wstring> args;
    DWORD exitCode;
    std::string text;  // what standard output or error holds
  } cases[] = {
      {"mkdir with backslashes", {L"mkdir", image, L"-p", L"\\5655000a\\save one"}, 0, "made the folder "},
      {"ls with backslashes", {L"ls", image, L"\\5655000a"}, 0, "save one/"},
      {"a folder as the unit", {L"ls", folder}, 3, Utf8(folder) + ": is a folder, not a file or a drive"},
      {"a folder formatted with a size", {L"format", folder, L"--size", L"8M"}, 4,
       Utf8(folder) + ": is a folder, not a file or a drive"},
      {"a drive letter with no drive", {L"get", image, L"\\5655000a", L"j:\\out"}, 4,
       "j:\\out: there is no drive j:"},
      {"a medium without FATX", {L"ls", blank}, 1, Utf8(blank) + noFatx + Utf8(blank)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CliRun run = RunCli(c.args, base);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out + run.err, c.text)) << run.out << run.err;
  }
}

}  // namespace
}  // namespace kallowen::testing
