#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "volume/drive_list.h"

namespace kallowen::ui {

// The drives the saves window lists, of those the main window lists: the
// removable ones with a unit, then the fixed ones with a unit (a loop device,
// a card in a built-in reader), then the removable ones without; the main
// window's drive (`chosenPath`) always, last where it is none of these. A
// fixed disk without a unit stays out. Each part keeps the list's order.
std::vector<Drive> SavesWindowDrives(std::vector<Drive> drives, const std::function<bool(const Drive&)>& holdsUnit,
                                     const std::optional<std::string>& chosenPath);

}  // namespace kallowen::ui
