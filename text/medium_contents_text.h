// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/contents/medium_contents.h"

namespace kallowen {

// What a medium holds, as every front-end words it after "u.img holds …":
// "a blank memory unit", "a memory unit with 2 games and 3 saves", "a damaged
// memory unit with 4 games and 6 saves", "a FAT16 file system", "a GPT
// partition table", "a console hard disk", "a ZIP archive", "a qcow2 disk
// image", "9.4 MiB of other data", "only zeros", "nothing yet".
std::string ContentsText(const MediumContents& contents);

// Formatting loses nothing: no bytes, only zeros read end to end, or a blank unit.
bool FormatLosesNothing(const MediumContents& contents);

}  // namespace kallowen
