// SPDX-License-Identifier: GPL-3.0-or-later
// File names are UTF-8 inside the program; on Windows they reach the system
// through the wide calls, so a name outside the ANSI code page works.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "core/image_file.h"
#include "core/stdio_file.h"
#include "core/windows_path.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"

namespace kallowen {
namespace {

namespace fs = std::filesystem;
using testing::ExpandedLayoutOf;
using testing::PatternBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The folder's name as UTF-8, and the same name as the file system sees it.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

TEST(WindowsFileNames, LoadsAndReplacesAnImageWhoseNameIsGreekAndChinese) {
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  const std::string source = folder + "\\\xce\xb5\xce\xb9\xce\xba\xcf\x8c\xce\xbd\xce\xb1-\xe6\xbc\xa2\xe5\xad\x97.img";  // εικόνα-漢字
  const std::string target = folder + "\\\xce\xad\xce\xbe\xce\xbf\xce\xb4\xce\xbf\xcf\x82.img";  // έξοδος
  const std::vector<std::uint8_t> bytes = PatternBytes(3 * HeadSize + 5);
  {
    std::FILE* file = _wfopen(PathOf(source).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  {
    std::FILE* file = _wfopen(PathOf(target).c_str(), L"wb");  // an old file to replace
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }

  WorkingImage image;
  ASSERT_EQ(LoadImageFile(image, source).status, Status::Ok);
  EXPECT_EQ(image.ImageSize(), static_cast<std::int32_t>(bytes.size()));
  EXPECT_EQ(CheckOutputIsNotInput(source, source).status, Status::SameFile);
  EXPECT_EQ(CheckOutputIsNotInput(source, target).status, Status::Ok);
  ASSERT_EQ(WriteImage(image, target, GapSize(StickCapacity::Mb64)).status, Status::Ok);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(Utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{target.substr(folder.size() + 1), source.substr(folder.size() + 1)}))
      << "no other file, no temporary file left";
  std::FILE* file = _wfopen(PathOf(target).c_str(), L"rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> written(bytes.size() + 0x2000);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, ExpandedLayoutOf(bytes, 0x1000));
}

TEST(WindowsFileNames, ANameThatIsNotUtf8IsRefusedAndNeverOpensAnother) {
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  // "imagé.img" exists; its Latin-1 spelling (what an ANSI argv hands over)
  // must not be guessed into it, nor into "imag?.img" or "imag\uFFFD.img".
  WriteFileBytes(folder + "\\image.img", PatternBytes(HeadSize));
  {
    std::FILE* file = _wfopen(PathOf(folder + "\\imag\xc3\xa9.img").c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite("FATX", 1, 4, file);
    std::fclose(file);
  }
  const std::string latin1 = folder + "\\imag\xe9.img";

  WorkingImage image;
  EXPECT_EQ(LoadImageFile(image, latin1).status, Status::NameNotUtf8);
  ASSERT_EQ(LoadImageFile(image, folder + "\\image.img").status, Status::Ok);
  EXPECT_EQ(WriteImage(image, latin1, 0).status, Status::NameNotUtf8);
  EXPECT_EQ(KindOfPath(latin1), StdioFile::Kind::Missing);
  EXPECT_FALSE(IsSameFile(latin1, latin1));

  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u) << "nothing created";
}

TEST(WindowsFileNames, AVolumeOrDiskPathIsRefusedAsAnImageFile) {
  TempDir dir;
  WorkingImage image;
  WriteFileBytes(dir.File("in.img"), PatternBytes(HeadSize));
  ASSERT_EQ(LoadImageFile(image, dir.File("in.img")).status, Status::Ok);
  // q: stands for nothing here, so a fault in the refusal writes nowhere.
  for (const char* device : {"\\\\.\\q:", "//./q:", "\\\\.\\PhysicalDrive77"}) {
    EXPECT_EQ(WriteImage(image, device, 0).status, Status::TargetIsDevice) << device;
  }
}

// The long form is chosen by the full path the system builds, not by the
// path as typed: a short relative name in a working folder of 240 characters
// is past MAX_PATH, which Windows refuses in the plain form (Wine does not,
// so the rule is held here, on what the program hands the system).
TEST(WindowsFileNames, TheFullPathDecidesTheLongForm) {
  TempDir dir;
  std::wstring folder = dir.path().wstring();
  const std::wstring level = L"\\abcdefghijklmnopqrstuvwxyz0123456789";
  while (folder.size() < 240) {
    folder += level.substr(0, std::min(level.size(), std::max<std::size_t>(2, 240 - folder.size())));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  }
  std::wstring before(MAX_PATH, L'\0');
  before.resize(GetCurrentDirectoryW(MAX_PATH, before.data()));
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const struct {
    const char* typed;
    std::wstring handed;
  } cases[] = {
      {"a-32-MB-image-of-the-unit.img", L"\\\\?\\" + folder + L"\\a-32-MB-image-of-the-unit.img"},
      {"sub/../a-32-MB-image-of-the-unit.img", L"\\\\?\\" + folder + L"\\a-32-MB-image-of-the-unit.img"},
      {"x.img", L"x.img"},              // the full path is still short enough
      {"C:\\x.img", L"C:\\x.img"},      // an absolute path that is short
      {"\\\\.\\f:", L"\\\\.\\f:"},        // a device
      {"CON", L"CON"},                  // a device by its reserved name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(WindowsPath(c.typed), std::optional<std::wstring>(c.handed));
  }
  SetCurrentDirectoryW(before.c_str());
}

}  // namespace
}  // namespace kallowen
