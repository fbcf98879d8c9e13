#include "core/saves/saves_listing.h"

#include "core/saves/memory_sink.h"
#include "core/saves/save_meta.h"

namespace kallowen {
namespace {

// Metadata files are a few hundred bytes; anything far larger is not one.
constexpr std::uint32_t kMaxMetaBytes = 64 * 1024;

// A small file's bytes; none when it is missing, a folder, over `maxBytes` or unreadable.
std::vector<std::uint8_t> SmallFile(FatxVolume& volume, const std::string& folder, std::string_view file,
                                    std::uint32_t maxBytes) {
  const std::string path = folder + "/" + std::string(file);
  FatxEntry entry;
  // The size comes from the entry, so an oversized file is turned away before any of it is read
  // into memory.
  if (!volume.Stat(path, entry).ok() || entry.IsFolder() || entry.sizeBytes > maxBytes) return {};
  MemorySink sink;
  if (!volume.ReadFile(path, sink).ok()) return {};
  return sink.Bytes();
}

// The name a metadata file gives, or "" when it is missing or unreadable.
std::string NameFrom(FatxVolume& volume, const std::string& folder, std::string_view file, std::string_view key) {
  // No bytes means no lines to search, so a missing file ends up as "" in the same way as a
  // missing key.
  return ReadMetaValue(SmallFile(volume, folder, file, kMaxMetaBytes), key).value_or(std::string{});
}

}  // namespace

Outcome ListSaves(FatxVolume& volume, std::vector<GameListing>& games) {
  games.clear();
  std::vector<FatxEntry> root;
  if (Outcome listed = volume.List("/", root); !listed.ok()) return listed;
  for (const FatxEntry& entry : root) {
    if (!entry.IsFolder() || !IsTitleId(entry.name)) continue;
    GameListing game;
    game.titleId = entry.name;
    game.modified = entry.times.modified;
    const std::string folder = "/" + entry.name;
    game.name = NameFrom(volume, folder, kTitleMetaFile, kTitleNameKey);
    game.picture = SmallFile(volume, folder, kTitleImageFile, kMaxPictureFileBytes);

    // The game's own SaveImage.xbx is the picture of each save that has none, as the dashboard shows them.
    const std::vector<std::uint8_t> savesPicture = SmallFile(volume, folder, kSaveImageFile, kMaxPictureFileBytes);

    std::vector<FatxEntry> inside;
    if (Outcome listed = volume.List(folder, inside); !listed.ok()) return listed;
    for (const FatxEntry& item : inside) {
      if (!item.IsFolder()) {
        game.sizeBytes += item.sizeBytes;
        continue;
      }
      SaveListing save;
      save.id = item.name;
      save.modified = item.times.modified;
      const std::string saveFolder = folder + "/" + item.name;
      save.name = NameFrom(volume, saveFolder, kSaveMetaFile, kSaveNameKey);
      save.picture = SmallFile(volume, saveFolder, kSaveImageFile, kMaxPictureFileBytes);
      if (save.picture.empty() && !savesPicture.empty()) {
        save.picture = savesPicture;
        save.pictureIsTheGames = true;
      }
      Outcome walked = volume.Walk(saveFolder, [&save](const std::string&, const FatxEntry& below) {
        save.sizeBytes += below.sizeBytes;
        return true;
      });
      if (!walked.ok()) return walked;
      game.sizeBytes += save.sizeBytes;
      game.saves.push_back(std::move(save));
    }
    games.push_back(std::move(game));
  }
  return Outcome::Success();
}

}  // namespace kallowen
