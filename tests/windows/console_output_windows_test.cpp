// SPDX-License-Identifier: GPL-3.0-or-later
// Where the command line's text goes on Windows: a console gets wide text,
// a file or a pipe the UTF-8 bytes, written as they are.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/console_output.h"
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
  if (isConsole) EXPECT_TRUE(WriteToConsole(console, "Agent Under Fire \xE2\x84\xA2 \xE4\xBF\x9D\xE5\xAD\x98\n"));
  std::fclose(console);
}

}  // namespace
}  // namespace kallowen::cli
