// SPDX-License-Identifier: GPL-3.0-or-later
// The one UTF-8 ⇄ UTF-16 converter: names pass whole in both directions, and
// text that is not valid is refused by the strict forms (a path is never
// guessed at) and shown as U+FFFD, one per byte or unit, by the display forms.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/utf16.h"

namespace kallowen {
namespace {

struct Both {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const Both& c, std::ostream* os) { *os << c.name; }

class Utf16RoundTrip : public ::testing::TestWithParam<Both> {};

TEST_P(Utf16RoundTrip, ConvertsBothWaysStrictlyAndForDisplay) {
  EXPECT_EQ(Utf16FromUtf8(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf8FromUtf16(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(Utf16ForDisplay(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf8ForDisplay(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Utf16RoundTrip,
    ::testing::Values(
        Both{"Empty", "", u""},
        Both{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        Both{"Latin", "imag\xc3\xa9.img", u"imag\u00e9.img"},
        Both{"Greek", "\xce\xb5\xce\xb9\xce\xba\xcf\x8c\xce\xbd\xce\xb1", u"\u03b5\u03b9\u03ba\u03cc\u03bd\u03b1"},
        Both{"Chinese", "\xe6\x98\xa0\xe5\x83\x8f", u"\u6620\u50cf"},
        // The edges of each length: 1, 2, 3 and 4 bytes.
        Both{"LengthEdges", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
             u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff"},
        Both{"JustBelowAndAboveSurrogates", "\xed\x9f\xbf\xee\x80\x80", u"\ud7ff\ue000"},
        Both{"EmojiOutsideTheBmp", "\xf0\x9f\x92\xbe.img", u"\U0001F4BE.img"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadUtf8 {
  const char* name;
  std::string utf8;
  std::u16string shown;  // one U+FFFD per byte at fault
};

void PrintTo(const BadUtf8& c, std::ostream* os) { *os << c.name; }

class Utf16FromBadUtf8 : public ::testing::TestWithParam<BadUtf8> {};

TEST_P(Utf16FromBadUtf8, IsRefusedAndShownWithReplacements) {
  EXPECT_EQ(Utf16FromUtf8(GetParam().utf8), std::nullopt);
  EXPECT_EQ(Utf16ForDisplay(GetParam().utf8), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf16FromBadUtf8,
    ::testing::Values(
        // "imagé" as Latin-1 (one byte for é), what an ANSI argv hands over.
        BadUtf8{"Latin1", "imag\xe9.img", u"imag\ufffd.img"},
        BadUtf8{"StrayContinuation", "a\x80z", u"a\ufffdz"},
        BadUtf8{"CutShortAtTheEnd", "a\xe6\x98", u"a\ufffd\ufffd"},
        BadUtf8{"CutShortByAnAsciiByte", "\xe6\x98z", u"\ufffd\ufffdz"},
        BadUtf8{"OverlongSlash", "\xc0\xaf", u"\ufffd\ufffd"},
        BadUtf8{"OverlongThreeBytes", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
        BadUtf8{"EncodedSurrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
        BadUtf8{"AboveU10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        BadUtf8{"FiveByteLead", "\xf8\x88\x80\x80\x80", u"\ufffd\ufffd\ufffd\ufffd\ufffd"},
        BadUtf8{"LoneFF", "\xff", u"\ufffd"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadUtf16 {
  const char* name;
  std::u16string utf16;
  std::string shown;  // one U+FFFD (EF BF BD) per unit at fault
};

void PrintTo(const BadUtf16& c, std::ostream* os) { *os << c.name; }

class Utf8FromBadUtf16 : public ::testing::TestWithParam<BadUtf16> {};

TEST_P(Utf8FromBadUtf16, IsRefusedAndShownWithReplacements) {
  EXPECT_EQ(Utf8FromUtf16(GetParam().utf16), std::nullopt);
  EXPECT_EQ(Utf8ForDisplay(GetParam().utf16), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Units, Utf8FromBadUtf16,
    ::testing::Values(BadUtf16{"LoneHighAtTheEnd", std::u16string{u'a', char16_t(0xD83D)}, "a\xef\xbf\xbd"},
                      BadUtf16{"LoneHighBeforeAscii", std::u16string{char16_t(0xD83D), u'z'}, "\xef\xbf\xbdz"},
                      BadUtf16{"LoneLow", std::u16string{u'a', char16_t(0xDCBE), u'z'}, "a\xef\xbf\xbdz"},
                      BadUtf16{"PairReversed", std::u16string{char16_t(0xDCBE), char16_t(0xD83D)},
                               "\xef\xbf\xbd\xef\xbf\xbd"},
                      BadUtf16{"TwoHighsThenALow", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDCBE)},
                               "\xef\xbf\xbd\xf0\x9f\x92\xbe"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kallowen
