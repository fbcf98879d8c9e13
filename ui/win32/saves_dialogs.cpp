#include "ui/win32/saves_dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "ui/forms/saves_form_description.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Long enough for any path Windows accepts with the \\?\ prefix.
constexpr DWORD kPathChars = 32768;

// Pairs of shown text and pattern, the list ending in an empty pair.
constexpr wchar_t kAnyFile[] = L"All files (*.*)\0*.*\0";
constexpr wchar_t kZipFiles[] = L"ZIP archives (*.zip)\0*.zip\0All files (*.*)\0*.*\0";

std::optional<std::string> AskFile(HWND owner, const wchar_t* filters, bool save, std::string_view suggested = {}) {
  std::vector<wchar_t> path(kPathChars, L'\0');
  const std::wstring first = Widen(suggested);
  first.copy(path.data(), path.size() - 1);
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filters;
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<DWORD>(path.size());
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (save) {
    request.Flags |= OFN_OVERWRITEPROMPT;
    request.lpstrDefExt = L"zip";
  } else {
    request.Flags |= OFN_FILEMUSTEXIST;
  }
  if (!(save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request))) return std::nullopt;
  return ChosenPath(owner, path.data());
}

std::optional<std::string> AskFolder(HWND owner) {
  // The browser's new look needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOW request{};
  request.hwndOwner = owner;
  request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  std::optional<std::string> chosen;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&request)) {
    wchar_t path[MAX_PATH] = {};  // the shell's limit for this call
    if (SHGetPathFromIDListW(item, path)) chosen = ChosenPath(owner, path);
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

}  // namespace

std::optional<std::string> SystemSavesDialogs::ImageFileName(HWND owner) { return AskFile(owner, kAnyFile, false); }

std::optional<std::string> SystemSavesDialogs::ImportSource(HWND owner) {
  // A message box has no buttons of our own: Yes takes a ZIP, No a folder.
  const int pressed =
      MessageBoxW(owner, L"Import saves from a ZIP archive?\n\nYes: choose a ZIP archive.\nNo: choose a folder.",
                  Widen(ui::kSavesForm.caption).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (pressed == IDYES) return AskFile(owner, kZipFiles, false);
  if (pressed == IDNO) return AskFolder(owner);
  return std::nullopt;
}

std::optional<std::string> SystemSavesDialogs::ExportFileName(HWND owner, std::string_view suggested) {
  return AskFile(owner, kZipFiles, true, suggested);
}

bool SystemSavesDialogs::Confirm(HWND owner, std::string_view question) {
  return MessageBoxW(owner, Widen(question).c_str(), Widen(ui::kSavesForm.caption).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void SystemSavesDialogs::Failure(HWND owner, std::string_view sentence) {
  MessageBoxW(owner, Widen(sentence).c_str(), Widen(ui::kSavesForm.caption).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace kallowen::win32
