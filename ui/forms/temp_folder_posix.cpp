// SPDX-License-Identifier: GPL-3.0-or-later
#include <stdlib.h>

#include <cerrno>
#include <vector>

#include "ui/forms/temp_folder.h"

namespace kallowen::ui {

Outcome MakePrivateTempFolder(std::string& path) {
  const char* base = getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  if (!pattern.ends_with('/')) pattern += '/';
  pattern += "kallowen-tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700, under a name nobody could have taken first.
  if (mkdtemp(name.data()) == nullptr) return Outcome::Failure(Status::OpenFailed, pattern, errno);
  path = name.data();
  return Outcome::Success();
}

}  // namespace kallowen::ui
