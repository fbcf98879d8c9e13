// SPDX-License-Identifier: GPL-3.0-or-later
// Text from the system made safe to show: control and stray bytes escaped,
// UTF-8 kept.
#include <gtest/gtest.h>

#include "text/display_text.h"

namespace kallowen {
namespace {

TEST(EscapeForDisplay, EscapesControlAndInvalidBytesAndKeepsUtf8) {
  // Expected escapes are literal text: a backslash, x and two lowercase hex digits for each byte,
  // so a malformed sequence such as C0 AF comes out as two escapes. The NUL case passes its
  // length, 6, because a plain literal would end at the NUL. Some literals are split, as in "\xdf"
  // "e", because a hex escape takes in every hex digit that follows it. Backslashes pass
  // unchanged, so the output cannot always be turned back into the input.
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "Cruzer Blade", "Cruzer Blade"},
      {"a terminal's escape sequence", "A\x1b[2JB", "A\\x1b[2JB"},
      {"NUL, tab, newline, DEL", std::string("a\0b\t\n\x7f", 6), "a\\x00b\\x09\\x0a\\x7f"},
      {"UTF-8 of two, three and four bytes", "\xc3\x9c \xe2\x82\xac \xf0\x9f\x92\xbe", "\xc3\x9c \xe2\x82\xac \xf0\x9f\x92\xbe"},
      {"a C1 control (U+009B, CSI) is a control too", "x\xc2\x9b" "2J", "x\\xc2\\x9b2J"},
      {"U+00A0, just past C1, stays", "x\xc2\xa0y", "x\xc2\xa0y"},
      {"Latin-1 bytes", "Stra\xdf" "e", "Stra\\xdfe"},
      {"a sequence cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"a sequence cut short by ASCII", "\xe2\x82" "A", "\\xe2\\x82A"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a stray continuation byte", "\x80", "\\x80"},
      {"backslashes stay", "a\\b", "a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForDisplay(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace kallowen
