#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // SaveDialog2: a new image file.
  virtual std::optional<std::string> NewImageFileName(HWND owner, std::string_view suggested) = 0;
  // "Copy to…"'s menu of `entries`, popped up under `button`: the index
  // chosen, nothing when it was closed without a choice.
  virtual std::optional<int> CopyTarget(HWND owner, HWND button, const std::vector<std::string>& entries) = 0;
  // No is the default answer.
  virtual bool Confirm(HWND owner, std::string_view question) = 0;
  virtual void Failure(HWND owner, std::string_view sentence) = 0;
};

// What an import takes, asked before the dialog that picks it where the
// system has no picker for both (SystemSavesDialogs::ImportSource): a task dialog
// whose buttons say "ZIP archive…" and "Folder…", or where the system has
// none (common controls before version 6), a Yes/No message box. Nothing for
// Cancel or Esc.
enum class ImportKind { Zip, Folder };
std::optional<ImportKind> AskImportKind(HWND owner);

// The system's dialogs and message boxes (the W calls). Import… shows one
// picker, asking nothing before it: the file dialog for a ZIP or a game's or
// save's TitleMeta.xbx or SaveMeta.xbx (standing for their folders), with a
// button "Import this folder" that takes the folder shown. Only where the
// system lacks that dialog does it ask first whether to take a ZIP or a
// folder (AskImportKind); the folder then comes from the file dialog picking
// folders, which takes any length, or the shell's folder browser where the
// system has no such dialog. An export asks before it
// replaces an existing file. Each starts in the folder of what was last chosen
// in one of them, else in the user's profile folder, never in the program's
// working folder.
class SystemSavesDialogs final : public SavesDialogs {
 public:
  std::optional<std::string> ImageFileName(HWND owner) override;
  std::optional<std::string> ImportSource(HWND owner) override;
  // Where the system has no picker for both: AskImportKind, then the ZIP's or the folder's picker.
  std::optional<std::string> ImportSourceAskingFirst(HWND owner);
  std::optional<std::string> ExportFileName(HWND owner, std::string_view suggested) override;
  std::optional<std::string> NewImageFileName(HWND owner, std::string_view suggested) override;
  std::optional<int> CopyTarget(HWND owner, HWND button, const std::vector<std::string>& entries) override;  // copy_target_menu.cpp
  bool Confirm(HWND owner, std::string_view question) override;
  void Failure(HWND owner, std::string_view sentence) override;

 private:
  std::wstring StartFolder() const;
  std::optional<std::string> AskFile(HWND owner, const wchar_t* filters, bool save, std::string_view suggested = {},
                                     const wchar_t* extension = L"zip");
  std::optional<std::string> AskFolder(HWND owner);
  // `path` as the caller gets it (ChosenPath), its folder remembered.
  std::optional<std::string> Chosen(HWND owner, const std::wstring& path);

  std::wstring folder_;
};

}  // namespace kallowen::win32
