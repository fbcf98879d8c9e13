// SPDX-License-Identifier: GPL-3.0-or-later
// File names cross the Windows edge as UTF-16 and live inside as UTF-8: a
// name outside the ANSI code page, or outside the 16-bit range, must come
// through whole in both directions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ui/win32/wide_text.h"

namespace kallowen::win32 {
namespace {

struct NameCase {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class WideText : public ::testing::TestWithParam<NameCase> {};

TEST_P(WideText, ConvertsBothWays) {
  EXPECT_EQ(Widen(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Narrow(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WideText,
    ::testing::Values(NameCase{"Empty", "", L""},
                      NameCase{"Ascii", "C:\\images\\stick.img", L"C:\\images\\stick.img"},
                      NameCase{"OutsideTheAnsiPage", "Z:\\\xd0\xbe\xd0\xb1\xd1\x80\xd0\xb0\xd0\xb7 \xcf\x88.img",
                               L"Z:\\\x043e\x0431\x0440\x0430\x0437 \x03c8.img"},
                      NameCase{"SurrogatePair", "\xf0\x9f\x92\xbe.img", L"\xd83d\xdcbe.img"},
                      NameCase{"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kallowen::win32
