#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "volume/drive_list.h"

namespace kallowen::ui {

// What a drive's first bytes hold, as far as the saves window cares.
enum class DriveHolds {
  Nothing,      // no unit the window can show
  Unit,         // a memory unit
  ConsoleDisk,  // a console's hard disk: its E:'s saves are shown
};

// The drives the saves window lists, of those the main window lists: the
// removable ones with a unit or a console disk, then the fixed ones with one
// (a loop device, a card in a built-in reader, a disk taken out of a console),
// then the removable ones without; the main window's drive (`chosenPath`)
// always, last where it is none of these. A fixed disk without a unit stays
// out. Each part keeps the list's order. A console disk's text ends in
// "  console disk", so that it is told from a stick in the list.
std::vector<Drive> SavesWindowDrives(std::vector<Drive> drives, const std::function<DriveHolds(const Drive&)>& holds,
                                     const std::optional<std::string>& chosenPath);

}  // namespace kallowen::ui
