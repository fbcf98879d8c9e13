#pragma once
// The one converter between UTF-8, the program's text inside, and UTF-16, the
// text of Windows' wide calls. Plain C++, so it behaves the same on every
// platform and its tests run anywhere.

#include <optional>
#include <string>
#include <string_view>

namespace kallowen {

// Strict: nothing for bytes that are not UTF-8 (a stray continuation byte, a
// sequence cut short, an overlong form, an encoded surrogate, a code point
// above U+10FFFF). A name is never guessed at: a wrong guess opens another file.
std::optional<std::u16string> Utf16FromUtf8(std::string_view utf8);

// Strict: nothing for a surrogate without its partner.
std::optional<std::string> Utf8FromUtf16(std::u16string_view utf16);

// For text that is only shown (a volume label, the system's message): what
// cannot be converted becomes U+FFFD, one for each byte or unit at fault.
std::u16string Utf16ForDisplay(std::string_view utf8);
std::string Utf8ForDisplay(std::u16string_view utf16);

}  // namespace kallowen
