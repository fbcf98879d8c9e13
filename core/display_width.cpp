// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/display_width.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kallowen {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// The blocks Unicode's East Asian Width calls wide (W) or fullwidth (F), in
// order; a small table, close enough for names on a memory unit.
constexpr std::array<Range, 18> kWide{{
    {0x1100, 0x115F},    // Hangul Jamo, leading consonants
    {0x2E80, 0x303E},    // CJK radicals, Kangxi radicals, CJK symbols and punctuation
    {0x3041, 0x33FF},    // Hiragana, Katakana, Bopomofo, Hangul compatibility Jamo, enclosed CJK
    {0x3400, 0x4DBF},    // CJK unified ideographs, extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xA000, 0xA4CF},    // Yi
    {0xA960, 0xA97F},    // Hangul Jamo extended A
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE10, 0xFE19},    // vertical forms
    {0xFE30, 0xFE6F},    // CJK compatibility forms, small form variants
    {0xFF00, 0xFF60},    // fullwidth ASCII and punctuation
    {0xFFE0, 0xFFE6},    // fullwidth signs
    {0x1B000, 0x1B16F},  // kana supplement and extensions
    {0x1F300, 0x1F64F},  // pictographs and emoticons
    {0x1F900, 0x1F9FF},  // supplemental pictographs
    {0x20000, 0x2FFFD},  // CJK ideographs, extensions B on
    {0x30000, 0x3FFFD},  // CJK ideographs, extension G on
}};

bool IsWide(char32_t c) {
  return std::any_of(kWide.begin(), kWide.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// The code point starting at `at`, and how many bytes it takes; a byte that
// does not start a well-formed sequence is one character of its own.
char32_t Decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  length = 1;
  std::size_t extra = 0;
  char32_t c = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    c = lead & 0x07u;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    c = lead & 0x0Fu;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    c = lead & 0x1Fu;
  } else {
    return lead;  // ASCII, or a stray byte
  }
  if (at + extra >= text.size()) return lead;  // cut short
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return lead;
    c = (c << 6) | (byte(at + i) & 0x3Fu);
  }
  length = extra + 1;
  return c;
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 1;
    columns += IsWide(Decode(utf8, at, length)) ? 2 : 1;
    at += length;
  }
  return columns;
}

std::string PaddedToColumns(const std::string& text, std::size_t columns) {
  const std::size_t width = DisplayWidth(text);
  return width >= columns ? text : text + std::string(columns - width, ' ');
}

}  // namespace kallowen
