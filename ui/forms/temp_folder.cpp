// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/forms/temp_folder.h"

#include <filesystem>
#include <system_error>

namespace kallowen::ui {

// The object keeps track of one folder at a time, so an earlier one is removed before path_ is
// overwritten.
Outcome TempFolder::Make() {
  Remove();
  return MakePrivateTempFolder(path_);
}

std::string TempFolder::File(const std::string& name) const {
  return (std::filesystem::path(std::u8string(path_.begin(), path_.end())) / name).string();
}

bool TempFolder::Remove() {
  if (path_.empty()) return true;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())), error);
  if (error) return false;
  // Cleared only after success, so a failed removal can be tried again.
  path_.clear();
  return true;
}

}  // namespace kallowen::ui
