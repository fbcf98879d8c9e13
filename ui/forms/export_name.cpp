// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/forms/export_name.h"

#include "text/display_text.h"

namespace kallowen::ui {

// For example, "a: b?. " becomes "a_ b_". The result can be empty, as for "...", so callers need a
// name to fall back on.
std::string FileNameFrom(std::string_view name) {
  static constexpr std::string_view kForbidden = "<>:\"/\\|?*";
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    // A valid multi-byte character is copied whole; an invalid byte costs one "_" and a single
    // step, so the text after it is kept.
    if (byte >= 0x80) {
      const std::size_t length = Utf8SequenceLength(name, at);
      if (length == 0) {
        out += '_';
        ++at;
      } else {
        out.append(name.substr(at, length));
        at += length;
      }
      continue;
    }
    out += byte < 0x20 || byte == 0x7F || kForbidden.find(static_cast<char>(byte)) != std::string_view::npos
               ? '_'
               : static_cast<char>(byte);
    ++at;
  }
  // Windows drops them from the end of a name.
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

namespace {

std::string GameFileName(const GameInfo& game) {
  std::string name = FileNameFrom(game.name.empty() ? game.titleId : game.name);
  // Reached with an empty name when nothing was left after the trailing dots and spaces went; the
  // title id then stands in.
  return name.empty() ? game.titleId : name;
}

}  // namespace

std::string ExportFileName(const GameInfo* game, const SaveInfo* save) {
  // Without a game, `save` is ignored.
  if (game == nullptr) return "saves.zip";
  std::string name = GameFileName(*game);
  if (save != nullptr) {
    std::string saveName = FileNameFrom(save->name.empty() ? save->folder : save->name);
    name += " - " + (saveName.empty() ? save->folder : saveName);
  }
  return name + ".zip";
}

std::string ExportFileName(const std::vector<ChosenOfGame>& chosen) {
  if (chosen.empty()) return ExportFileName(nullptr, nullptr);
  // Counts games, however many saves are chosen in each.
  if (chosen.size() > 1) return "Saves - " + std::to_string(chosen.size()) + " games.zip";
  const ChosenOfGame& one = chosen.front();
  // Must come before the saves are counted: a whole game has an empty list and would otherwise be
  // named "0 saves".
  if (one.wholeGame) return ExportFileName(one.game, nullptr);
  // A single save goes by its own name instead of a count.
  if (one.saves.size() == 1) return ExportFileName(one.game, one.saves.front());
  return GameFileName(*one.game) + " - " + std::to_string(one.saves.size()) + " saves.zip";
}

}  // namespace kallowen::ui
