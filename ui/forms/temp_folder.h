// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/outcome.h"

namespace kallowen::ui {

// A folder of the user's own under the system's temporary folder, for files
// that live only while one piece of work runs; it goes, with all in it, when
// the object does. Nobody else can have made it or guess it in advance.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder() { Remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  Outcome Make();
  const std::string& Path() const { return path_; }  // UTF-8; empty until made
  // A file's path in the folder.
  std::string File(const std::string& name) const;
  // Removes the folder and all in it; true when it is gone (or was never made).
  bool Remove();

 private:
  std::string path_;
};

// The platform's part: a new folder only its maker may enter, made under the
// system's temporary folder (POSIX: mkdtemp; Windows: a unique name under
// GetTempPathW); `path` its UTF-8 path.
Outcome MakePrivateTempFolder(std::string& path);

}  // namespace kallowen::ui
