// SPDX-License-Identifier: GPL-3.0-or-later
// Stands where a save stands when Ctrl+C arrives: a temporary file created
// and named pending as the save does it, part written, then waiting. Started
// by tests/windows/interrupt_cleanup.sh, which interrupts it.
//   kallowen_hold_temporary FOLDER
// The file is FOLDER\.εικόνα.img.0123.tmp: a name outside the ANSI code page.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/interrupt_cleanup.h"
#include "core/stdio_file.h"
#include "core/stdio_file_windows.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  kallowen::RemoveTemporaryFilesOnInterrupt();
  kallowen::StdioFile file;
  kallowen::PendingTemporary pending;
  const std::string path = std::string(argv[1]) + "\\.\xce\xb5\xce\xb9\xce\xba\xcf\x8c\xce\xbd\xce\xb1.img.0123.tmp";
  {
    kallowen::InterruptsHeld held;
    if (!kallowen::CreateLike(file, path, {}).ok()) return 3;
    pending.Set(path.c_str());
  }
  const std::vector<std::uint8_t> bytes(1 << 16, 0x5A);
  if (!file.WriteAt(0, bytes).ok() || !file.Flush().ok()) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  Sleep(60000);
  return 5;  // not interrupted
}
