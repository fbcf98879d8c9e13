// SPDX-License-Identifier: GPL-3.0-or-later
// "Copy to…"'s menu: the system's pop-up menu under the button.
#include <windows.h>

#include "ui/win32/saves_dialogs.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {

std::optional<int> SystemSavesDialogs::CopyTarget(HWND owner, HWND button, const std::vector<std::string>& entries) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return std::nullopt;
  // Command 0 means no choice to TrackPopupMenu: entry i is command i + 1.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), Widen(entries[i]).c_str());
  }
  RECT under{};
  if (button == nullptr || !GetWindowRect(button, &under)) GetWindowRect(owner, &under);
  // The owner must be in front for the menu to close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  const BOOL chosen = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                     under.left, under.bottom, 0, owner, nullptr);
  DestroyMenu(menu);
  if (chosen <= 0 || static_cast<std::size_t>(chosen) > entries.size()) return std::nullopt;
  return static_cast<int>(chosen) - 1;
}

}  // namespace kallowen::win32
