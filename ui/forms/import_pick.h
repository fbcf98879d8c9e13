// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kallowen::ui {

// What Import…'s one picker hands over, as an import takes it. The picker
// takes a ZIP, a game folder's TitleMeta.xbx or a save's SaveMeta.xbx (which
// stand for their folders), or a plain folder, so nothing is asked before it.
struct ImportPick {
  std::string path;  // the ZIP or the folder to import
  std::string game;  // a save's folder alone: the game (8 hex digits) it goes into; empty: none
};

// A TitleMeta.xbx: its game's folder. A SaveMeta.xbx: its save's folder, into
// the game its parent folder names where that is a title id (else alone, and
// the import says what is missing). Anything else: itself. Names in any case.
ImportPick ImportPickOf(const std::string& picked);

}  // namespace kallowen::ui
