// SPDX-License-Identifier: GPL-3.0-or-later
// Names FATX allows that Windows would not keep as they are: device names,
// trailing dots and spaces, and names of one folder that land on one file.
#include "core/windows_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kallowen::testing {
namespace {

TEST(WindowsNames, EachNameOnItsOwn) {
  using F = WindowsNameFault;
  const struct {
    std::string name;
    WindowsNameFault fault;
  } cases[] = {
      {"CON", F::DeviceName},           {"con", F::DeviceName},          {"AUX", F::DeviceName},
      {"Prn", F::DeviceName},           {"nul.txt", F::DeviceName},      {"COM1.bin", F::DeviceName},
      {"com9", F::DeviceName},          {"LPT1", F::DeviceName},         {"lpt9.a.b", F::DeviceName},
      {"aux.tar.gz", F::DeviceName},    {"NUL .txt", F::DeviceName},     {"COM\xC2\xB9", F::DeviceName},
      {"lpt\xC2\xB3.x", F::DeviceName}, {"COM\xC2\xB2", F::DeviceName},  {"CON.", F::DeviceName},
      {"trail.", F::TrailingDotOrSpace}, {"space ", F::TrailingDotOrSpace}, {"a. .", F::TrailingDotOrSpace},
      {"a?b", F::ForbiddenCharacter},   {"a:b", F::ForbiddenCharacter},  {"tab\tname", F::ForbiddenCharacter},
      // Near the device names but not one of them.
      {"COM0", F::None},  {"COM10", F::None}, {"LPT", F::None},      {"COM", F::None},  {"CONSOLE", F::None},
      {"AUXX.txt", F::None}, {"xNUL", F::None}, {"COM\xC2\xB4", F::None}, {".nul", F::None},
      {"dup", F::None},   {"a.b", F::None},   {" lead", F::None},    {"4d530004", F::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsNameFaultOf(c.name), c.fault) << "\"" << c.name << "\"";
  }
}

TEST(WindowsNames, NamesOfOneFolderThatLandOnOneFile) {
  const std::vector<std::string> paths{
      "dup",     "dup.",      // the dot dropped: one file
      "Mixed",   "d/mixed",   // other folders: two files
      "d/MIXED",              // the same as d/mixed, letters folded
      "e ",      "e/x",       // a folder refused for its space; its contents are looked at too
      "ok",      "d/ok",
  };
  const std::vector<WindowsNameRefusal> refusals = WindowsNameRefusals(paths);
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_EQ(refusals[0].index, 1u);
  EXPECT_EQ(refusals[0].fault, WindowsNameFault::TrailingDotOrSpace);
  EXPECT_EQ(refusals[1].index, 4u);
  EXPECT_EQ(refusals[1].fault, WindowsNameFault::SameAsAnother);
  EXPECT_EQ(refusals[1].sameAs, 3u);
  EXPECT_EQ(refusals[2].index, 5u);
  EXPECT_EQ(refusals[2].fault, WindowsNameFault::TrailingDotOrSpace);
  // The later of two names is the one refused, whichever comes first.
  const std::vector<WindowsNameRefusal> other = WindowsNameRefusals({"x.", "X"});
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[1].fault, WindowsNameFault::SameAsAnother);
  EXPECT_EQ(other[1].sameAs, 0u);
}

TEST(WindowsNames, KeysFoldLettersAndTrailingDotsAndSpaces) {
  EXPECT_EQ(WindowsNameKey("Dup. ."), "DUP");
  EXPECT_EQ(WindowsNameKey("a.b"), "A.B");
  EXPECT_NE(WindowsNameKey("a b"), WindowsNameKey("ab"));
}

}  // namespace
}  // namespace kallowen::testing
