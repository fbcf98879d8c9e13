#pragma once

#include <string>

#include "ui/forms/saves_source.h"
#include "volume/drive_list.h"

namespace kallowen::ui {

// The saves window's medium: a drive of the main window's list, or an image
// file named by a UTF-8 path (its size: the file's length, 0 when unknown).
SavesTarget DriveTarget(const Drive& drive);
SavesTarget ImageFileTarget(const std::string& path);

}  // namespace kallowen::ui
