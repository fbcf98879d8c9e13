/*
 * Converts between UTF-8 and wide strings through char16_t strings.
 */
#include "ui/win32/wide_text.h"

#include "core/utf16.h"

namespace kallowen::win32 {

// Widen and Narrow copy unit by unit, which keeps every value only at equal widths.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide text is UTF-16");

std::wstring Widen(std::string_view utf8) {
  const std::u16string utf16 = Utf16ForDisplay(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view utf16) {
  return Utf8ForDisplay(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace kallowen::win32
