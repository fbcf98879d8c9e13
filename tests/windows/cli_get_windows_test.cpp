// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli.exe get on a unit holding names FATX allows and Windows does
// not keep (AUX, nul.txt, COM1.bin, CON, "trail.", "space ", "dup" beside
// "dup."): refused before anything is written, every name listed. A name the
// user gives instead is written; an export keeps the names inside its ZIP.
// Folders keep their times both ways, and local time is the system's, not
// the C runtime's reading of TZ.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/fatx_time.h"
#include "core/saves/save_meta.h"
#include "core/zip/zip_reader.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"
#include "tests/windows/cli_run_windows.h"

namespace kallowen::testing {
namespace {

constexpr const char* kSave = "/4d530004/A1B2C3D4E5F6";
const std::vector<std::string> kNames{"AUX", "nul.txt", "COM1.bin", "CON", "trail.", "space ", "dup", "dup."};

// A 32 MB unit with a save holding every name of kNames, each file its name's text.
void WriteUnit(const std::string& path) {
  MemoryByteMedium medium(32u << 20);
  ASSERT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  for (const char* folder : {"/4d530004", kSave}) ASSERT_TRUE(volume.MakeFolder(folder, {}).ok());
  // A game and a save as the console lists them, with the names beside.
  MemorySource title(BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing")));
  ASSERT_TRUE(volume.PutFile("/4d530004/TitleMeta.xbx", title, {}, false).ok());
  MemorySource save(BytesOf(MakeMetaFile("Name", "Lap record")));
  ASSERT_TRUE(volume.PutFile(std::string(kSave) + "/SaveMeta.xbx", save, {}, false).ok());
  for (const std::string& name : kNames) {
    MemorySource content(BytesOf("content of " + name));
    ASSERT_TRUE(volume.PutFile(std::string(kSave) + "/" + name, content, {}, false).ok()) << name;
  }
  WriteFileBytes(path, medium.Bytes());
}

class WindowsGetNames : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteUnit(unit);
    ASSERT_TRUE(CreateDirectoryW(res.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(one.c_str(), nullptr));
  }
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  const std::string unit = dir.File("r.img");
  const std::wstring res = base + L"\\res";
  const std::wstring one = res + L"\\one";
};

TEST_F(WindowsGetNames, NamesWindowsDoesNotKeepAreRefusedWithNothingWritten) {
  const struct {
    std::string onVolume;
    std::wstring into;
    std::vector<std::string> listed;  // names the refusal lists
  } cases[] = {
      {std::string(kSave) + "/AUX", one, {"/AUX: a device's name on Windows"}},
      {std::string(kSave) + "/nul.txt", one, {"/nul.txt: a device's name"}},
      {std::string(kSave) + "/COM1.bin", one, {"/COM1.bin: a device's name"}},
      {std::string(kSave) + "/CON", one, {"/CON: a device's name"}},
      {std::string(kSave) + "/trail.", one, {"/trail.: ends in a dot or a space"}},
      {std::string(kSave) + "/space ", one, {"/space : ends in a dot or a space"}},
      {"/4d530004", res,
       {"/AUX:", "/nul.txt:", "/COM1.bin:", "/CON:", "/trail.:", "/space :", "/dup.: ends in a dot or a space"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onVolume);
    const CliRun run = RunCli({L"get", Wide(unit), Wide(c.onVolume), c.into}, base);
    EXPECT_EQ(run.exitCode, 5u) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, "names Windows does not allow; nothing written")) << run.err;
    for (const std::string& listed : c.listed) EXPECT_TRUE(Contains(run.err, listed)) << listed << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, "get them one by one under another name: kallowen-cli get ")) << run.err;
    EXPECT_EQ(Listing(one).size(), 0u);
    EXPECT_EQ(Listing(res).size(), 1u) << "only res\\one";
  }
  // Under a name of the user's choosing each one is written.
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    const CliRun run = RunCli({L"get", Wide(unit), Wide(std::string(kSave) + "/" + name), one + L"\\renamed"}, base);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(ReadText(one + L"\\renamed"), "content of " + name);
  }
}

// The window's export (and the command's) keeps the names inside the ZIP,
// where Windows' rules do not reach.
TEST_F(WindowsGetNames, AnExportKeepsEveryNameInItsZip) {
  const std::wstring zip = base + L"\\saves.zip";
  const CliRun run = RunCli({L"export", Wide(unit), L"4d530004", zip}, base);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  MemorySource bytes(BytesOf(ReadText(zip)));
  zip::ZipReader reader;
  ASSERT_TRUE(reader.Open(bytes, "saves.zip").ok());
  std::vector<std::string> names;
  for (const zip::ZipEntry& entry : reader.Entries()) names.push_back(entry.name);
  for (const std::string& name : kNames) {
    EXPECT_NE(std::find(names.begin(), names.end(), "UDATA" + std::string(kSave) + "/" + name), names.end()) << name;
  }
}

// The civil time a FILETIME names in the system's local time.
CivilTime LocalCivilOf(const FILETIME& time) {
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&time, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

FILETIME LastWriteOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

FatxEntry StatOnUnit(const std::string& unit, const std::string& path) {
  MemoryByteMedium medium(ReadFileBytes(unit));
  FatxVolume volume;
  FatxEntry entry;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  EXPECT_TRUE(volume.Stat(path, entry).ok()) << path;
  return entry;
}

TEST(WindowsGetTimes, FoldersKeepTheirTimesOutAndBackIn) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  const std::string unit = dir.File("u.img");
  const CivilTime kept{2022, 1, 6, 20, 56, 4};
  {
    MemoryByteMedium medium(32u << 20);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    const FatxTimes times = FatxTimes::AllAt(FatxStamp::FromCivil(kept));
    for (const char* folder : {"/5655000a", "/5655000a/inner"}) ASSERT_TRUE(volume.MakeFolder(folder, times).ok());
    MemorySource content(BytesOf("saved"));
    ASSERT_TRUE(volume.PutFile("/5655000a/inner/save.dat", content, {kFatxArchive, times}, false).ok());
    WriteFileBytes(unit, medium.Bytes());
  }
  const CliRun got = RunCli({L"get", Wide(unit), L"/5655000a", base + L"\\dest"}, base);
  ASSERT_EQ(got.exitCode, 0u) << got.err;
  for (const char* below : {"", "\\inner", "\\inner\\save.dat"}) {
    EXPECT_EQ(LocalCivilOf(LastWriteOf(base + L"\\dest" + Wide(below))), kept) << "dest" << below;
  }
  const CliRun put = RunCli({L"put", Wide(unit), base + L"\\dest", L"/back", L"--yes"}, base);
  ASSERT_EQ(put.exitCode, 0u) << put.err;
  for (const char* path : {"/back", "/back/inner", "/back/inner/save.dat"}) {
    EXPECT_EQ(StatOnUnit(unit, path).times.modified.ToCivil(), kept) << path;
  }
}

// TZ=America/New_York means nothing to the system's clock; the C runtime
// would read it as a zone of its own and shift every stamp.
TEST(WindowsGetTimes, LocalTimeIsTheSystemsWhateverTzSays) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  const std::string unit = dir.File("u.img");
  {
    MemoryByteMedium medium(32u << 20);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    WriteFileBytes(unit, medium.Bytes());
  }
  const std::wstring file = base + L"\\july.txt";
  WriteFileBytes(dir.File("july.txt"), BytesOf("july"));
  SYSTEMTIME noonUtc{2024, 7, 0, 1, 12, 0, 0, 0};
  FILETIME noon{};
  ASSERT_TRUE(SystemTimeToFileTime(&noonUtc, &noon));
  {
    const HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &noon));
    CloseHandle(handle);
  }
  const CivilTime expected = LocalCivilOf(noon);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TZ", L"America/New_York"));
  const CliRun put = RunCli({L"put", Wide(unit), file, L"/july.txt", L"--yes"}, base);
  const CliRun got = RunCli({L"get", Wide(unit), L"/july.txt", base + L"\\back.txt"}, base);
  SetEnvironmentVariableW(L"TZ", nullptr);
  ASSERT_EQ(put.exitCode, 0u) << put.err;
  ASSERT_EQ(got.exitCode, 0u) << got.err;
  EXPECT_EQ(StatOnUnit(unit, "/july.txt").times.modified.ToCivil(), expected);
  EXPECT_EQ(LocalCivilOf(LastWriteOf(base + L"\\back.txt")), expected);
}

}  // namespace
}  // namespace kallowen::testing
