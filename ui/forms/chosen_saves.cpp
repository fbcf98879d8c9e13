// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/forms/chosen_saves.h"

#include <set>
#include <string_view>
#include <utility>

namespace kallowen::ui {

std::vector<ChosenOfGame> GroupByGame(const std::vector<GameInfo>& games, const std::vector<SavesSelection>& what) {
  // Looked up once per line: a unit may hold hundreds, all selected.
  std::set<std::pair<std::string_view, std::string_view>> names;
  // The set holds views into the strings of `what`, so nothing is copied; a selection listed twice
  // counts once.
  for (const SavesSelection& one : what) names.emplace(one.titleId, one.saveFolder);
  std::vector<ChosenOfGame> chosen;
  for (const GameInfo& game : games) {
    const auto named = [&](std::string_view folder) { return names.contains({game.titleId, folder}); };
    // An empty folder name stands for the game itself. When that is chosen, its saves are not
    // looked up and the list stays empty.
    ChosenOfGame of{&game, named({}), {}};
    if (!of.wholeGame) {
      for (const SaveInfo& save : game.saves) {
        if (named(save.folder)) of.saves.push_back(&save);
      }
    }
    if (of.wholeGame || !of.saves.empty()) chosen.push_back(std::move(of));
  }
  return chosen;
}

// The way back from GroupByGame: a whole game becomes one entry with an empty folder. A game with
// all its saves chosen singly still gives one entry per save.
std::vector<SavesSelection> SelectionsOf(const std::vector<ChosenOfGame>& chosen) {
  std::vector<SavesSelection> what;
  for (const ChosenOfGame& of : chosen) {
    if (of.wholeGame) what.push_back({of.game->titleId, {}});
    for (const SaveInfo* save : of.saves) what.push_back({of.game->titleId, save->folder});
  }
  return what;
}

}  // namespace kallowen::ui
