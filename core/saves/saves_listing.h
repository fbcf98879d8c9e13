#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatx_time.h"
#include "core/fatx/volume.h"
#include "core/outcome.h"

namespace kallowen {

// The pictures the console's dashboard shows for a game and a save (XPR0
// files: core/saves/xpr_image.h), and the most of one that is read.
inline constexpr std::string_view kTitleImageFile = "TitleImage.xbx";
inline constexpr std::string_view kSaveImageFile = "SaveImage.xbx";
inline constexpr std::uint32_t kMaxPictureFileBytes = 64 * 1024;

// A save: a folder inside a game's folder.
struct SaveListing {
  std::string id;    // the folder's name as stored
  std::string name;  // from SaveMeta.xbx, UTF-8; empty when it has none readable
  std::uint64_t sizeBytes = 0;  // every file below it
  FatxStamp modified;           // the folder's own time stamp
  // SaveImage.xbx as stored; where the save has none, its game's (in the
  // title folder), as the dashboard shows it; empty when neither is there or
  // is too large.
  std::vector<std::uint8_t> picture;
  bool pictureIsTheGames = false;  // `picture` is the game's SaveImage.xbx
};

// A game: a folder at the root named by its title id (8 hex digits).
struct GameListing {
  std::string titleId;
  std::string name;  // from TitleMeta.xbx, UTF-8; empty when it has none readable
  std::uint64_t sizeBytes = 0;  // every file below it, its saves' included
  FatxStamp modified;
  std::vector<std::uint8_t> picture;  // TitleImage.xbx as stored; empty when missing or too large
  std::vector<SaveListing> saves;  // in the order the folder stores them
};

// The games at the volume's root with their saves, in the order the root
// stores them. Other entries at the root are not games and are left out.
// Names shown should fall back to the id when `name` is empty.
Outcome ListSaves(FatxVolume& volume, std::vector<GameListing>& games);

}  // namespace kallowen
