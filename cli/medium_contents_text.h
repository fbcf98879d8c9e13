// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/contents/medium_contents.h"

namespace kallowen::cli {

// What a medium holds, for "u.img holds …": "a blank memory unit", "a memory
// unit with 2 games and 3 saves", "a damaged memory unit with 4 games and 6
// saves", "a FAT16 file system", "a GPT partition table", "a console hard
// disk", "a ZIP archive", "a qcow2 disk image", "9.4 MiB of other data",
// "only zeros", "nothing yet".
std::string ContentsText(const MediumContents& contents);

// For a medium that is not a readable memory unit yet holds something:
// "xbox_hdd.img: not a FATX volume: it holds a
// console hard disk, not a memory unit", and for a
// damaged unit the check that says what is wrong.
std::string NotAUnitText(const std::string& path, const std::string& drive, const MediumContents& contents);

// Formatting loses nothing: no bytes, only zeros read end to end, or a blank unit.
bool FormatLosesNothing(const MediumContents& contents);

}  // namespace kallowen::cli
