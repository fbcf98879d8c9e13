/*
 * Decides which drives are offered and in what order by asking a callback what each one holds.
 * Every kept drive goes into one of four lists, joined at the end; appending keeps the given order
 * within each.
 */
#include "ui/forms/saves_drives.h"

#include <iterator>

namespace kallowen::ui {

std::vector<Drive> SavesWindowDrives(std::vector<Drive> drives, const std::function<DriveHolds(const Drive&)>& holds,
                                     const std::optional<std::string>& chosenPath) {
  std::vector<Drive> removableUnits, fixedUnits, removableOthers, chosen;
  for (Drive& drive : drives) {
    const bool isChosen = chosenPath && drive.volumePath == *chosenPath;
    // A fixed disk is read only for its first bytes: whether it holds a unit.
    const DriveHolds held = holds(drive);
    if (held == DriveHolds::ConsoleDisk) drive.text += "  console disk";
    if (held != DriveHolds::Nothing) {
      (drive.removable ? removableUnits : fixedUnits).push_back(std::move(drive));
    } else if (drive.removable) {
      removableOthers.push_back(std::move(drive));
    } else if (isChosen) {
      // Only a fixed drive without a unit gets here, so the chosen drive is listed once, in the
      // first part that takes it.
      chosen.push_back(std::move(drive));
    }
  }
  std::vector<Drive> listed = std::move(removableUnits);
  for (std::vector<Drive>* part : {&fixedUnits, &removableOthers, &chosen}) {
    listed.insert(listed.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
  }
  return listed;
}

}  // namespace kallowen::ui
