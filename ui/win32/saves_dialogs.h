#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kallowen::win32 {

// The saves window's questions to the user: OpenDialog1 (an image file),
// OpenDialog2 (a ZIP or a folder to import), SaveDialog1 (the ZIP an export
// writes), each a UTF-8 path or nothing when cancelled; a Yes/No question
// and a failure's message. Tests answer them without a window.
class SavesDialogs {
 public:
  virtual ~SavesDialogs() = default;
  virtual std::optional<std::string> ImageFileName(HWND owner) = 0;
  virtual std::optional<std::string> ImportSource(HWND owner) = 0;
  virtual std::optional<std::string> ExportFileName(HWND owner, std::string_view suggested) = 0;
  // No is the default answer.
  virtual bool Confirm(HWND owner, std::string_view question) = 0;
  virtual void Failure(HWND owner, std::string_view sentence) = 0;
};

// The system's dialogs and message boxes (the W calls). Import asks first
// whether to take a ZIP or a folder, since one file dialog cannot offer both;
// the folder comes from the shell's folder browser. An export asks before it
// replaces an existing file.
class SystemSavesDialogs final : public SavesDialogs {
 public:
  std::optional<std::string> ImageFileName(HWND owner) override;
  std::optional<std::string> ImportSource(HWND owner) override;
  std::optional<std::string> ExportFileName(HWND owner, std::string_view suggested) override;
  bool Confirm(HWND owner, std::string_view question) override;
  void Failure(HWND owner, std::string_view sentence) override;
};

}  // namespace kallowen::win32
