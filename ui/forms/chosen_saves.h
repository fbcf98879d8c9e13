// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "ui/forms/saves_source.h"

namespace kallowen::ui {

// What is chosen of one game: the game itself, which takes all its saves with
// it, or some of its saves.
struct ChosenOfGame {
  const GameInfo* game = nullptr;
  bool wholeGame = false;
  std::vector<const SaveInfo*> saves;  // empty for the whole game

  // Every save the game holds is chosen, the game itself not.
  bool AllItsSaves() const { return !wholeGame && !saves.empty() && saves.size() == game->saves.size(); }
};

// `what` by game, games and saves in the order `games` holds them; a save
// whose game is chosen too goes with its game, and what names nothing in
// `games` is left out. The pointers point into `games`.
std::vector<ChosenOfGame> GroupByGame(const std::vector<GameInfo>& games, const std::vector<SavesSelection>& what);

// The groups as the unit's calls take them: the game, or each of its saves.
std::vector<SavesSelection> SelectionsOf(const std::vector<ChosenOfGame>& chosen);

}  // namespace kallowen::ui
