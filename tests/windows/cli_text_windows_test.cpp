// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's text on Windows: a console gets wide text, a file or a
// pipe the UTF-8 bytes as they are; a file marked read-only is named so.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/console_output.h"
#include "cli/failure_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace kallowen::cli {
namespace {

TEST(WindowsConsoleOutput, FilesAndPipesTakeBytesAConsoleTakesText) {
  testing::TempDir dir;
  const std::string path = dir.File("out.txt");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(RouteFor(file), OutputRoute::Bytes);
  std::fclose(file);

  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(write), 0);
  ASSERT_GE(descriptor, 0);
  std::FILE* pipe = _fdopen(descriptor, "wb");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(RouteFor(pipe), OutputRoute::Bytes);
  std::fclose(pipe);
  CloseHandle(read);

  // A console, where the system lends one to this process (Wine may not).
  std::FILE* console = std::fopen("CONOUT$", "w");
  if (console == nullptr) GTEST_SKIP() << "no console to write to";
  DWORD mode = 0;
  const bool isConsole = GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console))), &mode) != 0;
  EXPECT_EQ(RouteFor(console), isConsole ? OutputRoute::ConsoleText : OutputRoute::Bytes);
  if (isConsole) {
    EXPECT_TRUE(WriteToConsole(console, "Agent Under Fire \xE2\x84\xA2 \xE4\xBF\x9D\xE5\xAD\x98\n"));
  }
  std::fclose(console);
}

// Wine run as root writes a read-only file anyway, so the program cannot be
// shown refused; the refusal Windows gives is described here instead.
TEST(WindowsFailureText, AReadOnlyFileRefusedSaysHowToClearTheMark) {
  testing::TempDir dir;
  const std::string path = dir.File("unit.img");
  testing::WriteFileBytes(path, {1});
  const std::wstring wide = dir.path().wstring() + L"\\unit.img";
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  const Outcome refused = Outcome::WindowsFailure(Status::OpenFailed, path, ERROR_ACCESS_DENIED);
  EXPECT_EQ(DescribeFailure(refused, Side::Output), "cannot open for writing " + path +
                                                        ": the file is read-only (`attrib -r \"" + path +
                                                        "\"` makes it writable)");
  // Read, it is no trouble of the mark's: the system's words.
  EXPECT_EQ(DescribeFailure(refused, Side::Input).find("read-only"), std::string::npos);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace kallowen::cli
