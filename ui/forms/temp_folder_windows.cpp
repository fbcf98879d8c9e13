// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <string>

#include "core/windows_path.h"
#include "ui/forms/temp_folder.h"

namespace kallowen::ui {

Outcome MakePrivateTempFolder(std::string& path) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return Outcome::WindowsFailure(Status::OpenFailed, "%TEMP%", GetLastError());
  // The user's temporary folder is the user's own; a name taken already (by
  // anyone) is never reused, CreateDirectoryW refusing it.
  static LONG made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = std::wstring(base) + L"kallowen-tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(InterlockedIncrement(&made));
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      path = Utf8Text(name);
      return Outcome::Success();
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return Outcome::WindowsFailure(Status::OpenFailed, Utf8Text(name), GetLastError());
    }
  }
  return Outcome::WindowsFailure(Status::OpenFailed, Utf8Text(base), ERROR_ALREADY_EXISTS);
}

}  // namespace kallowen::ui
