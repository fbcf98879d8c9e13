// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "ui/forms/chosen_saves.h"
#include "ui/forms/saves_source.h"

namespace kallowen::ui {

// The ZIP name an export suggests, from the names the user sees: "Metal Arms.zip"
// for a game, "Metal Arms - Hack.zip" for one of its saves, "saves.zip" for the
// whole unit (no game). Folder names stand in for missing names.
std::string ExportFileName(const GameInfo* game, const SaveInfo* save);
// For what is chosen: one game or save as above, several saves of one game
// "Metal Arms - 3 saves.zip", more games "Saves - 3 games.zip", nothing "saves.zip".
std::string ExportFileName(const std::vector<ChosenOfGame>& chosen);

// `name` made fit for a file name on Windows and Linux alike: characters
// neither can hold (control characters, < > : " / \ | ? *) and bytes that are
// not UTF-8 become "_", and spaces and dots at its end are dropped.
std::string FileNameFrom(std::string_view name);

}  // namespace kallowen::ui
