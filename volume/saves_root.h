// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "core/outcome.h"
#include "core/saves/save_archive.h"
#include "volume/unit_session.h"

namespace kallowen {

// Where a unit's saves lie: at a memory unit's root; in \UDATA of a console
// disk's partition (E:), whose root also holds TDATA and the console's own.
struct SavesRoot {
  bool present = true;   // a disk without \UDATA holds no saves
  bool created = false;  // made by EnterSavesRoot for a change
};

// Makes the session's volume read paths from the saves' folder (FatxVolume::
// EnterFolder). On a disk a missing \UDATA is made with `create` (a change
// that brings saves), else reported as not present.
Outcome EnterSavesRoot(UnitSession& unit, bool create, SavesRoot& root);

// Removes the \UDATA that EnterSavesRoot made, for a change that was then
// refused, so that it leaves the disk as it was. Nothing to do otherwise.
Outcome UndoSavesRoot(UnitSession& unit, const SavesRoot& root);

// Where an import puts title data: on a disk's partition \TDATA beside
// \UDATA (made by the import when missing); none on a memory unit, which
// holds no title data.
std::optional<TitleDataPlace> TitleDataPlaceOf(const UnitSession& unit);

}  // namespace kallowen
