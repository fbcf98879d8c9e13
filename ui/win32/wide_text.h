#pragma once

#include <string>
#include <string_view>

namespace kallowen::win32 {

// The program keeps text in UTF-8; the Windows API takes UTF-16 (the W calls).
// These convert at that edge, so any file name the dialogs return opens.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace kallowen::win32
