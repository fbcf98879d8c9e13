#include "ui/win32/file_dialogs.h"

#include <commdlg.h>

#include <vector>

#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

// Long enough for any path Windows accepts with the \\?\ prefix.
constexpr DWORD kPathChars = 32768;

OPENFILENAMEW Request(HWND owner, std::vector<wchar_t>& path) {
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<DWORD>(path.size());
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  return request;
}

}  // namespace

std::optional<std::string> SystemFileDialogs::OpenFileName(HWND owner) {
  std::vector<wchar_t> path(kPathChars, L'\0');
  OPENFILENAMEW request = Request(owner, path);
  if (!GetOpenFileNameW(&request)) return std::nullopt;
  return Narrow(path.data());
}

std::optional<std::string> SystemFileDialogs::SaveFileName(HWND owner) {
  std::vector<wchar_t> path(kPathChars, L'\0');
  OPENFILENAMEW request = Request(owner, path);
  if (!GetSaveFileNameW(&request)) return std::nullopt;
  return Narrow(path.data());
}

}  // namespace kallowen::win32
