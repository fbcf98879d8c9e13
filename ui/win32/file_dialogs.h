#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kallowen::win32 {

// OpenDialog1 and SaveDialog1: each asks for one path (UTF-8), or nothing when
// the user cancels. Tests answer them without a window.
// A path the system handed over (a dialog, a drop) as UTF-8. Windows names may
// hold a surrogate without its partner, which no UTF-8 name stands for: such a
// name is refused with a message box over `owner`, never turned into another.
std::optional<std::string> ChosenPath(HWND owner, std::wstring_view path);

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::string> OpenFileName(HWND owner) = 0;
  virtual std::optional<std::string> SaveFileName(HWND owner) = 0;
};

// The system's dialogs (the W calls, so any name comes through): "Images
// (*.img *.bin)" or all files, opening in the folder of the last path chosen
// in either; no title of ours, no default extension, and no question before an
// existing file is replaced.
class SystemFileDialogs final : public FileDialogs {
 public:
  std::optional<std::string> OpenFileName(HWND owner) override;
  std::optional<std::string> SaveFileName(HWND owner) override;

 private:
  std::optional<std::string> Ask(HWND owner, bool save);
  std::wstring folder_;  // empty: the system's choice
};

}  // namespace kallowen::win32
