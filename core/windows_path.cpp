#include "core/windows_path.h"

#include <windows.h>

#include "core/utf16.h"

namespace kallowen {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide text is UTF-16");

std::wstring Wide(const std::u16string& utf16) { return std::wstring(utf16.begin(), utf16.end()); }
std::u16string Utf16(const std::wstring& wide) { return std::u16string(wide.begin(), wide.end()); }

// The longest path the plain form takes: MAX_PATH less a 8.3 name, which is
// what CreateDirectoryW allows.
constexpr std::size_t kPlainPathUnits = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsDeviceOrPrefixed(const std::wstring& path) {
  return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") || StartsWith(path, L"//./") ||
         StartsWith(path, L"//?/");
}

// The limit is on the path the system builds, not on the one typed: a short
// relative name in a deep working folder is as long as its full path.
std::wstring Prefixed(const std::wstring& path) {
  if (IsDeviceOrPrefixed(path)) return path;
  // "\\?\" turns off the system's own tidying: "/" as a separator, "." and
  // "..", a relative name. GetFullPathNameW does all of that first, at any length.
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return path;
  std::wstring full(units, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
  if (written == 0 || written >= units) return path;
  full.resize(written);
  if (full.size() < kPlainPathUnits || IsDeviceOrPrefixed(full)) return path;  // "CON" is "\\.\CON"
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::optional<std::wstring> WindowsPath(const std::string& utf8) {
  const std::optional<std::u16string> utf16 = Utf16FromUtf8(utf8);
  if (!utf16) return std::nullopt;
  return Prefixed(Wide(*utf16));
}

std::wstring WideText(const std::string& utf8) { return Wide(Utf16ForDisplay(utf8)); }

std::string Utf8Text(const std::wstring& utf16) { return Utf8ForDisplay(Utf16(utf16)); }

}  // namespace kallowen
