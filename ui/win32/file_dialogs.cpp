#include "ui/win32/file_dialogs.h"

#include <commdlg.h>

#include <vector>

#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Long enough for any path Windows accepts with the \\?\ prefix.
constexpr DWORD kPathChars = 32768;

// Pairs of shown text and pattern, the list ending in an empty pair.
constexpr wchar_t kFilters[] = L"Images (*.img *.bin)\0*.img;*.bin\0All files (*.*)\0*.*\0";

}  // namespace

std::optional<std::string> SystemFileDialogs::Ask(HWND owner, bool save) {
  std::vector<wchar_t> path(kPathChars, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = kFilters;
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<DWORD>(path.size());
  request.lpstrInitialDir = folder_.empty() ? nullptr : folder_.c_str();
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!(save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request))) return std::nullopt;
  folder_.assign(path.data(), request.nFileOffset);  // up to the name, the separator kept ("C:\\")
  return Narrow(path.data());
}

std::optional<std::string> SystemFileDialogs::OpenFileName(HWND owner) { return Ask(owner, false); }

std::optional<std::string> SystemFileDialogs::SaveFileName(HWND owner) { return Ask(owner, true); }

}  // namespace kallowen::win32
