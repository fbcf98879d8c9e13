/*
 * Checks that a drive letter goes into the Windows device path with its case unchanged.
 */
#include <gtest/gtest.h>

#include "volume/volume_path.h"

namespace kallowen {
namespace {

TEST(MakeVolumePath, PutsTheLetterAsItComesIntoTheWindowsForm) {
  const struct {
    char letter;
    const char* path;
  } cases[] = {
      {'f', "\\\\.\\f:"},
      {'F', "\\\\.\\F:"},
      {'a', "\\\\.\\a:"},
      {'z', "\\\\.\\z:"},
      {'h', "\\\\.\\h:"},  // the template's own letter never shows through
  };
  for (const auto& c : cases) {
    const std::string path = MakeVolumePath(c.letter);
    EXPECT_EQ(path, c.path) << c.letter;
    // Two backslashes, a dot, a backslash, the letter and the colon make six; a trailing backslash
    // would make seven.
    EXPECT_EQ(path.size(), 6u) << c.letter;
  }
}

}  // namespace
}  // namespace kallowen
