// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/forms/import_pick.h"

#include <string_view>
#include <utility>

#include "core/fatx/dir_entry.h"
#include "core/saves/save_meta.h"

namespace kallowen::ui {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

// The folder holding `path` and the last name in it; no folder: "".
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t at = path.find_last_of(kSeparators);
  if (at == std::string::npos) return {{}, path};
  // A separator at index 0 is kept as the folder, so "/SaveMeta.xbx" gives "/" and the name; an
  // empty folder would read as no folder at all.
  return {path.substr(0, at == 0 ? 1 : at), path.substr(at + 1)};
}

}  // namespace

ImportPick ImportPickOf(const std::string& picked) {
  const auto [folder, name] = Split(picked);
  if (folder.empty()) return {picked, {}};
  if (SameFatxName(name, kTitleMetaFile)) return {folder, {}};
  if (!SameFatxName(name, kSaveMetaFile)) return {picked, {}};
  // For "/x/4D530004/000000000001/SaveMeta.xbx" the folder is "/x/4D530004/000000000001", its
  // parent "/x/4D530004", and the last name there, "4D530004", becomes the game.
  const std::string game = Split(Split(folder).first).second;
  return {folder, IsTitleId(game) ? game : std::string()};
}

}  // namespace kallowen::ui
