// SPDX-License-Identifier: GPL-3.0-or-later
// get, put, import and export through a folder whose full path is past
// MAX_PATH, typed in full or reached by a short relative name from a deep
// working folder. Every file arrives, the unit checks clean, and a message
// names the path as it was typed, never in the "\\?\" form.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "core/saves/save_meta.h"
#include "core/zip/zip_reader.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"
#include "tests/windows/cli_run_windows.h"

namespace kallowen::testing {
namespace {

// A working folder of `units` UTF-16 units below `base`, which must stay
// below MAX_PATH to be one.
std::wstring DeepFolder(const std::wstring& base, std::size_t units) {
  const std::wstring level = L"\\abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring folder = base;
  while (folder.size() < units) {
    folder += level.substr(0, std::min(level.size(), std::max<std::size_t>(2, units - folder.size())));
    EXPECT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr)) << Utf8(folder);
  }
  return folder;
}

void WriteText(const std::wstring& path, const std::string& text) {
  WriteWhole(path, std::vector<std::uint8_t>(text.begin(), text.end()), text.size());
}

// A game's folder as a unit holds it: its title, one save with its name and data.
void WriteGame(const std::wstring& folder, const std::string& titleId) {
  const std::wstring game = folder + L"\\" + Wide(titleId);
  const std::wstring save = game + L"\\A1B2C3D4E5F6";
  for (const std::wstring& made : {folder, game, save}) ASSERT_TRUE(CreateDirectoryW(Long(made).c_str(), nullptr));
  const std::vector<std::uint8_t> title = BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing"));
  const std::vector<std::uint8_t> name = BytesOf(MakeMetaFile("Name", "Lap record"));
  WriteWhole(game + L"\\TitleMeta.xbx", title, title.size());
  WriteWhole(save + L"\\SaveMeta.xbx", name, name.size());
  WriteText(save + L"\\save.dat", "laps of " + titleId);
}

bool OnUnit(const std::string& unit, const std::string& path) {
  MemoryByteMedium medium(ReadFileBytes(unit));
  FatxVolume volume;
  FatxEntry entry;
  return volume.Open(medium, FatxVolume::Mode::Read).ok() && volume.Stat(path, entry).ok();
}

std::vector<std::string> ZipNames(const std::wstring& zip) {
  const std::vector<std::uint8_t> bytes = ReadStart(zip, 1 << 20);
  MemorySource source(bytes);
  zip::ZipReader reader;
  std::vector<std::string> names;
  if (!reader.Open(source, "saves.zip").ok()) return names;
  for (const zip::ZipEntry& entry : reader.Entries()) names.push_back(entry.name);
  return names;
}

TEST(WindowsCliLongPaths, GetPutImportAndExportReachAFolderPastMaxPath) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  ASSERT_LT(base.size() + 2, 240u) << Utf8(base);
  const std::wstring deep = DeepFolder(base, 240);
  const std::string unit = dir.File("unit.img");
  ASSERT_EQ(RunCli({L"format", Wide(unit)}, base).exitCode, 0u);

  const struct {
    const char* label;
    bool relative;     // typed relative to the deep working folder, else in full
    std::string game;  // a title id of the case's own
  } cases[] = {{"ShortRelativeName", true, "4d530004"}, {"LongAbsolutePath", false, "4d530005"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring name = L"the-folder-of-the-" + Wide(c.label);
    const std::wstring full = deep + L"\\" + name;
    ASSERT_GT(full.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_TRUE(CreateDirectoryW(Long(full).c_str(), nullptr));
    const std::wstring typed = c.relative ? name : full;
    const std::wstring source = L"\\put-" + Wide(c.game);  // below the case's folder
    WriteGame(full + source, c.game);
    const std::string save = "/" + c.game + "/A1B2C3D4E5F6";

    const struct {
      const char* step;
      std::vector<std::wstring> arguments;
      DWORD exitCode;
      std::string text;  // in the standard output or error
    } steps[] = {
        {"put from", {L"put", Wide(unit), typed + source, L"/", L"--yes"}, 0, ""},
        {"import from", {L"import", Wide(unit), typed + source, L"--yes"}, 0, ""},
        {"get into", {L"get", Wide(unit), Wide(save), typed + L"\\got"}, 0, "into " + Utf8(typed) + "\\got"},
        {"export into", {L"export", Wide(unit), Wide(c.game), typed + L"\\saves.zip"}, 0, ""},
        {"get into a missing folder", {L"get", Wide(unit), Wide(save), typed + L"\\missing\\got"}, 4,
         "no such folder: " + Utf8(typed) + "\\missing; nothing written"},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      const CliRun run = RunCli(step.arguments, base, deep);
      EXPECT_EQ(run.exitCode, step.exitCode) << run.out << run.err;
      EXPECT_TRUE(Contains(run.out + run.err, step.text)) << run.out << run.err;
      EXPECT_FALSE(Contains(run.out + run.err, "\\\\?\\")) << run.out << run.err;
    }
    EXPECT_TRUE(OnUnit(unit, "/put-" + c.game + save + "/save.dat"));
    EXPECT_TRUE(OnUnit(unit, save + "/save.dat"));
    EXPECT_EQ(ReadText(full + L"\\got\\save.dat"), "laps of " + c.game);
    EXPECT_EQ(ReadText(full + L"\\got\\SaveMeta.xbx").size(), MakeMetaFile("Name", "Lap record").size());
    const std::vector<std::string> zipped = ZipNames(full + L"\\saves.zip");
    EXPECT_NE(std::find(zipped.begin(), zipped.end(), "UDATA" + save + "/save.dat"), zipped.end());
  }
  const CliRun check = RunCli({L"check", Wide(unit)}, base);
  EXPECT_EQ(check.exitCode, 0u) << check.out << check.err;
  for (const std::wstring& name : Listing(base)) {
    const std::wstring path = base + L"\\" + name;
    if (!DeleteFileW(Long(path).c_str())) RemoveTree(path);
  }
}

}  // namespace
}  // namespace kallowen::testing
