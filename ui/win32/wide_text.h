#pragma once

#include <string>
#include <string_view>

namespace kallowen::win32 {

// The program keeps text in UTF-8; the Windows API takes UTF-16 (the W calls).
// These convert window text at that edge through the program's one converter
// (core/utf16.h); what is not valid shows as U+FFFD. Paths that are opened go
// through core/windows_path.h instead, which refuses such names.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace kallowen::win32
