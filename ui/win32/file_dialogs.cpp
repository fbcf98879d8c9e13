#include "ui/win32/file_dialogs.h"

#include <commdlg.h>

#include <vector>

#include "core/utf16.h"
#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Long enough for any path Windows accepts with the \\?\ prefix.
constexpr DWORD kPathChars = 32768;

// Pairs of shown text and pattern, the list ending in an empty pair.
constexpr wchar_t kFilters[] = L"Memory units and disks (*.img *.raw *.bin *.qcow2)\0*.img;*.raw;*.bin;*.qcow2\0"
    L"All files (*.*)\0*.*\0";

}  // namespace

std::optional<std::string> ChosenPath(HWND owner, std::wstring_view path) {
  if (std::optional<std::string> utf8 = Utf8FromUtf16(std::u16string_view(
          reinterpret_cast<const char16_t*>(path.data()), path.size()))) {
    return utf8;
  }
  const std::wstring message = L"\"" + std::wstring(path) + L"\" cannot be used: its name is not valid Unicode.";
  MessageBoxW(owner, message.c_str(), L"Kallowen", MB_OK | MB_ICONWARNING);
  return std::nullopt;
}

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
  return ChosenPath(owner, path.data());
}

std::optional<std::string> SystemFileDialogs::OpenFileName(HWND owner) { return Ask(owner, false); }

std::optional<std::string> SystemFileDialogs::SaveFileName(HWND owner) { return Ask(owner, true); }

}  // namespace kallowen::win32
