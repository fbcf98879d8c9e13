// SPDX-License-Identifier: GPL-3.0-or-later
// Columns of names in a terminal: wide East Asian characters take two, so a
// listing pads a name by what it shows, not by its bytes.
#include <gtest/gtest.h>

#include "core/display_width.h"

namespace kallowen {
namespace {

TEST(DisplayWidth, WideCharactersTakeTwoColumnsAndEverythingElseOne) {
  const struct {
    const char* what;
    std::string text;
    std::size_t columns;
  } cases[] = {
      {"empty", "", 0},
      {"ASCII", "Halo 2", 6},
      {"Latin with accents, two bytes each", "Caf\xC3\xA9 \xC3\x9C", 6},
      {"a trade mark sign is narrow", "Agent Under Fire \xE2\x84\xA2", 18},
      {"kanji", "\xE4\xBF\x9D\xE5\xAD\x98", 4},                              // 保存
      {"hiragana and katakana", "\xE3\x81\x82\xE3\x82\xA2", 4},              // あア
      {"Hangul syllables", "\xEC\xA0\x80\xEC\x9E\xA5", 4},                   // 저장
      {"fullwidth letter A", "\xEF\xBC\xA1", 2},                             // Ａ
      {"halfwidth katakana is narrow", "\xEF\xBD\xB1", 1},                   // ｱ
      {"ideographic space", "\xE3\x80\x80", 2},
      {"an ideograph beyond the first plane", "\xF0\xA0\x80\x8B", 2},        // U+2000B
      {"mixed", "Save \xE4\xBF\x9D 1", 9},
      {"a stray byte counts one", "a\xFF" "b", 3},
      {"a sequence cut short counts a column a byte", "\xE4\xBF", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.what;
}

TEST(DisplayWidth, PaddingFillsToTheColumnsShown) {
  EXPECT_EQ(PaddedToColumns("ab", 5), "ab   ");
  EXPECT_EQ(PaddedToColumns("\xE4\xBF\x9D\xE5\xAD\x98", 5), "\xE4\xBF\x9D\xE5\xAD\x98 ");
  EXPECT_EQ(PaddedToColumns("toolong", 3), "toolong");
}

}  // namespace
}  // namespace kallowen
