// SPDX-License-Identifier: GPL-3.0-or-later
// HostPath on Windows: "\\?\" exactly where the full path is too long for the
// plain form, whether typed so or made long by the working folder; devices,
// prefixed paths and shares as the system needs them. Wine takes long paths
// even without the prefix, so the commands' tests cannot tell; these can.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/host_path.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/cli_run_windows.h"

namespace kallowen::testing {
namespace {

// The plain form's limit as CreateDirectoryW has it: MAX_PATH less an 8.3 name.
constexpr std::size_t kPlainUnits = MAX_PATH - 12;

// "C:\" and names of 'n' up to `units` UTF-16 units: no file needs to exist.
std::wstring AbsoluteOf(std::size_t units) {
  std::wstring path = L"C:";
  while (path.size() < units) path += L"\\" + std::wstring(std::min<std::size_t>(40, units - path.size() - 1), L'n');
  return path;
}

std::wstring Native(const std::string& utf8) { return HostPath(utf8).native(); }

TEST(WindowsHostPath, TheFullPathDecidesThePrefix) {
  const struct {
    const char* label;
    std::wstring typed;
    std::wstring expected;
  } cases[] = {
      {"short absolute", L"C:\\saves\\unit.img", L"C:\\saves\\unit.img"},
      {"just short enough", AbsoluteOf(kPlainUnits - 1), AbsoluteOf(kPlainUnits - 1)},
      {"just too long", AbsoluteOf(kPlainUnits), L"\\\\?\\" + AbsoluteOf(kPlainUnits)},
      {"long absolute", AbsoluteOf(400), L"\\\\?\\" + AbsoluteOf(400)},
      {"long, with / and ..", L"C:/x/../" + AbsoluteOf(400).substr(3), L"\\\\?\\" + AbsoluteOf(400)},
      {"a volume", L"\\\\.\\f:", L"\\\\.\\f:"},
      {"a device", L"CON", L"CON"},
      {"prefixed already", L"\\\\?\\" + AbsoluteOf(30), L"\\\\?\\" + AbsoluteOf(30)},
      {"a long share", L"\\\\server\\share" + AbsoluteOf(400).substr(2),
       L"\\\\?\\UNC\\server\\share" + AbsoluteOf(400).substr(2)},
      {"a short share", L"\\\\server\\share\\x.img", L"\\\\server\\share\\x.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Native(Utf8(c.typed)), c.expected);
  }
}

// A short relative name is as long as the working folder makes it.
TEST(WindowsHostPath, ARelativeNameInADeepWorkingFolderGetsThePrefix) {
  TempDir dir;
  std::wstring deep = dir.path().wstring();
  while (deep.size() < 230) {
    deep += L"\\abcdefghijklmnopqrstuvwxyz";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << Utf8(deep);
  }
  std::wstring before(32768, L'\0');
  before.resize(GetCurrentDirectoryW(static_cast<DWORD>(before.size()), before.data()));
  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()));
  const std::wstring name = L"a-name-of-thirty-two-characters";
  const std::wstring shortName = L"x";
  const std::wstring relative = Native(Utf8(name));
  const std::wstring nearby = Native(Utf8(shortName));
  const std::wstring there = Native(Utf8(L"..\\abcdefghijklmnopqrstuvwxyz\\" + name));
  SetCurrentDirectoryW(before.c_str());
  ASSERT_GE(deep.size() + 1 + name.size(), kPlainUnits);
  EXPECT_EQ(relative, L"\\\\?\\" + deep + L"\\" + name);
  EXPECT_EQ(there, relative) << "\"..\" is resolved before the prefix is put on";
  if (deep.size() + 2 < kPlainUnits) {
    EXPECT_EQ(nearby, shortName) << "a path short in full stays as typed";
  }
}

// Messages show a path without the prefix; names are joined with backslashes.
TEST(WindowsHostPath, BackToUtf8WithoutThePrefix) {
  const std::wstring longOne = AbsoluteOf(400) + L"\\\u00e9t\u00e9";
  EXPECT_EQ(Utf8OfHostPath(HostPath(Utf8(longOne))), Utf8(longOne));
  EXPECT_EQ(Utf8OfHostPath(HostPath("\\\\server\\share" + Utf8(AbsoluteOf(400).substr(2)))),
            "\\\\server\\share" + Utf8(AbsoluteOf(400).substr(2)));
  EXPECT_EQ(Utf8OfHostPath(HostPath("saves\\x.img")), "saves\\x.img");
  EXPECT_EQ(HostPathBelow("saves", "4d530004/save"), "saves\\4d530004\\save");
  EXPECT_EQ(HostPathBelow("saves\\", "x"), "saves\\x");
  EXPECT_EQ(HostPathBelow("C:", "x"), "C:x");
}

// The C runtime's folder listing stops at MAX_PATH; this one does not.
TEST(WindowsHostPath, AFolderPastMaxPathIsListed) {
  TempDir dir;
  const std::wstring folder = dir.path().wstring() + L"\\" + std::wstring(120, L'f') + L"\\" + std::wstring(120, L'g');
  ASSERT_GT(folder.size(), static_cast<std::size_t>(MAX_PATH));
  ASSERT_TRUE(CreateDirectoryW(Long(folder.substr(0, folder.rfind(L'\\'))).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Long(folder + L"\\inner").c_str(), nullptr));
  WriteWhole(folder + L"\\file.dat", {1, 2, 3}, 3);
  std::vector<HostFolderEntry> entries;
  ASSERT_TRUE(ListHostFolder(Utf8(folder), entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(entries[0].name, "file.dat");
  EXPECT_EQ(entries[0].kind, HostFolderEntry::Kind::File);
  EXPECT_EQ(entries[1].name, "inner");
  EXPECT_EQ(entries[1].kind, HostFolderEntry::Kind::Folder);
  EXPECT_FALSE(ListHostFolder(Utf8(folder + L"\\missing"), entries).ok());
  RemoveTree(dir.path().wstring() + L"\\" + std::wstring(120, L'f'));
}

// What a path names and the folders on the way to it, past MAX_PATH: the C
// runtime's stat under std::filesystem is not asked.
TEST(WindowsHostPath, FactsAndNewFoldersPastMaxPath) {
  TempDir dir;
  const std::wstring base = dir.path().wstring();
  const std::wstring top = base + L"\\" + std::wstring(100, L't');
  const std::wstring folder = top + L"\\" + std::wstring(100, L'u') + L"\\" + std::wstring(100, L'v');
  ASSERT_GT(folder.size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(HostFactsOf(Utf8(folder)).kind, HostFacts::Kind::Missing);
  EXPECT_FALSE(HostFactsOf(Utf8(folder)).missing.ok());
  ASSERT_TRUE(MakeHostFolders(Utf8(folder)).ok());
  EXPECT_TRUE(MakeHostFolders(Utf8(folder)).ok()) << "there already";
  EXPECT_EQ(HostFactsOf(Utf8(folder)).kind, HostFacts::Kind::Folder);
  WriteWhole(folder + L"\\file.dat", {1, 2, 3}, 5);
  const HostFacts file = HostFactsOf(Utf8(folder + L"\\file.dat"));
  EXPECT_EQ(file.kind, HostFacts::Kind::File);
  EXPECT_EQ(file.sizeBytes, 5u);
  EXPECT_FALSE(MakeHostFolders(Utf8(folder + L"\\file.dat\\below")).ok()) << "a file on the way";
  RemoveTree(top);
}

}  // namespace
}  // namespace kallowen::testing
