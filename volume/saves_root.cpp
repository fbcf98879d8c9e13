// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/saves_root.h"

#include "core/fatx_time.h"

namespace kallowen {
namespace {

constexpr const char* kSavesFolder = "/UDATA";
constexpr const char* kTitleDataFolder = "/TDATA";

}  // namespace

Outcome EnterSavesRoot(UnitSession& unit, bool create, SavesRoot& root) {
  root = {};
  // No partition was chosen: the saves lie at the volume's root, so the defaults (present, not
  // created) stand and no folder is entered.
  if (!unit.Partition()) return Outcome::Success();
  FatxVolume& volume = unit.Volume();
  FatxEntry entry;
  const Outcome there = volume.Stat(kSavesFolder, entry);
  if (there.status == Status::NotFound && !create) {
    root.present = false;
    return Outcome::Success();
  }
  if (there.status == Status::NotFound) {
    if (Outcome made = volume.MakeFolder(kSavesFolder, FatxTimes::AllAt(NowStamp())); !made.ok()) return made;
    // Set before EnterFolder, so if entering fails UndoSavesRoot still knows there is a folder to
    // remove.
    root.created = true;
  } else if (!there.ok()) {
    return there;
  }
  return volume.EnterFolder(kSavesFolder);
}

Outcome UndoSavesRoot(UnitSession& unit, const SavesRoot& root) {
  if (!root.created) return Outcome::Success();
  // kSavesFolder is a path from the volume's root; while the folder is entered, the same path
  // would be looked up inside it.
  unit.Volume().LeaveFolder();
  return unit.Volume().Remove(kSavesFolder, false);
}

std::optional<TitleDataPlace> TitleDataPlaceOf(const UnitSession& unit) {
  if (!unit.Partition()) return std::nullopt;
  return TitleDataPlace{kSavesFolder, kTitleDataFolder};
}

}  // namespace kallowen
