// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kallowen {

// The columns a terminal gives UTF-8 text: two for an East Asian wide or
// fullwidth character (a kanji, a kana, a Hangul syllable, a fullwidth letter),
// one for any other character, and one for each byte that is not UTF-8.
std::size_t DisplayWidth(std::string_view utf8);

// `text` with spaces after it up to `columns` display columns; longer text is
// left as it is, as printf's "%-*s" leaves it.
std::string PaddedToColumns(const std::string& text, std::size_t columns);

}  // namespace kallowen
