#include "core/utf16.h"

#include <cstdint>

namespace kallowen {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One code point from `utf8` at `at`, moving `at` past it; nothing (and `at`
// past the one byte at fault) where the bytes there are not UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at++]);
  if (lead < 0x80) return lead;
  std::size_t more = 0;
  char32_t c = 0;
  char32_t least = 0;  // the smallest code point that needs this many bytes
  if ((lead & 0xE0) == 0xC0) {
    more = 1, c = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, c = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, c = lead & 0x07u, least = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte, or 0xF8 and above
  }
  if (utf8.size() - at < more) return std::nullopt;
  for (std::size_t i = 0; i < more; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(utf8[at + i]))) return std::nullopt;
  }
  for (std::size_t i = 0; i < more; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
  if (c < least || c > 0x10FFFF || IsSurrogate(c)) return std::nullopt;
  at += more;
  return c;
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// One code point from `utf16` at `at`, moving `at` past it; nothing (and `at`
// past the unit at fault) for a surrogate without its partner.
std::optional<char32_t> DecodeUtf16(std::u16string_view utf16, std::size_t& at) {
  const char32_t unit = utf16[at++];
  if (!IsSurrogate(unit)) return unit;
  if (unit >= 0xDC00 || at == utf16.size()) return std::nullopt;
  const char32_t low = utf16[at];
  if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
  ++at;
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Converts all of `text`; at a fault either gives up (nothing) or, for
// display, puts U+FFFD in its place and goes on.
template <typename Out, typename In, typename Decode, typename Append>
std::optional<Out> Convert(In text, bool replace, Decode decode, Append append) {
  Out out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = decode(text, at);
    if (!c && !replace) return std::nullopt;
    append(out, c.value_or(kReplacement));
  }
  return out;
}

}  // namespace

std::optional<std::u16string> Utf16FromUtf8(std::string_view utf8) {
  return Convert<std::u16string>(utf8, false, DecodeUtf8, AppendUtf16);
}

std::optional<std::string> Utf8FromUtf16(std::u16string_view utf16) {
  return Convert<std::string>(utf16, false, DecodeUtf16, AppendUtf8);
}

std::u16string Utf16ForDisplay(std::string_view utf8) {
  return *Convert<std::u16string>(utf8, true, DecodeUtf8, AppendUtf16);
}

std::string Utf8ForDisplay(std::u16string_view utf16) {
  return *Convert<std::string>(utf16, true, DecodeUtf16, AppendUtf8);
}

}  // namespace kallowen
