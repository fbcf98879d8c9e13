#include "ui/forms/volume_saves_source.h"

#include <algorithm>

#include "core/fatx/check.h"
#include "core/fatx/volume.h"
#include "core/saves/save_archive.h"
#include "core/saves/saves_listing.h"
#include "volume/volume_medium.h"

namespace kallowen::ui {
namespace {

SavesTime TimeOf(const FatxStamp& stamp) {
  if (stamp.date == 0) return {};
  const CivilTime civil = stamp.ToCivil();
  return SavesTime{civil.year, civil.month, civil.day, civil.hour, civil.minute};
}

std::string PathOf(const SavesSelection& what) {
  return what.saveFolder.empty() ? what.titleId : what.titleId + "/" + what.saveFolder;
}

SavesRefusal RefusalOf(Status status) {
  switch (status) {
    case Status::AlreadyExists: return SavesRefusal::Clash;
    case Status::VolumeFull: return SavesRefusal::VolumeFull;
    case Status::FolderFull: return SavesRefusal::FolderFull;
    case Status::ArchiveBroken: return SavesRefusal::BadArchive;
    case Status::ArchiveEncrypted:
    case Status::ArchiveMultiDisk:
    case Status::ArchiveZip64:
    case Status::ArchiveMethod: return SavesRefusal::UnsupportedArchive;
    case Status::UnsafePath: return SavesRefusal::UnsafePath;
    case Status::BadName:
    case Status::PathTooLong: return SavesRefusal::NameNotAllowed;
    case Status::FileTooLarge: return SavesRefusal::FileTooLarge;
    case Status::NotASave: return SavesRefusal::NotSaves;
    case Status::NotFound: return SavesRefusal::NotFound;
    case Status::NotFatx: return SavesRefusal::NoVolume;
    case Status::BadMediumSize: return SavesRefusal::SizeNotFormattable;
    case Status::VolumeDamaged:
    case Status::DamagedNotChanged: return SavesRefusal::VolumeDamaged;
    default: return SavesRefusal::None;
  }
}

// Whether a failure after the medium was opened for a change may have left
// some of the change behind: only writing does. The engine checks what it is
// given before it writes, so every refusal leaves the medium as it was.
bool MayHaveChanged(Status status) {
  return status == Status::WriteFailed || status == Status::FlushFailed || status == Status::ReadFailed ||
         status == Status::SeekFailed;
}

SavesResult ResultOf(Outcome outcome, bool opened) {
  SavesResult result;
  result.refusal = RefusalOf(outcome.status);
  result.changed = opened && (outcome.ok() || MayHaveChanged(outcome.status));
  if (result.refusal == SavesRefusal::Clash) {
    // "ARCHIVE: ENTRY": the entry is what the user knows.
    const std::size_t separator = outcome.path.rfind(": ");
    result.clash = separator == std::string::npos ? outcome.path : outcome.path.substr(separator + 2);
  }
  if (result.refusal == SavesRefusal::None) result.outcome = std::move(outcome);
  return result;
}

// Opens the medium and its volume for a change; a failure's result when either fails.
std::optional<SavesResult> OpenForChange(const SavesTarget& target, const AccessContext& context,
                                         VolumeMedium& medium, FatxVolume& volume) {
  Outcome opened = medium.Open(target.path, VolumeMedium::Access::Change, context);
  if (!opened.ok()) return ResultOf(std::move(opened), false);
  opened = volume.Open(medium, FatxVolume::Mode::Change);
  if (!opened.ok()) return ResultOf(std::move(opened), false);
  return std::nullopt;
}

// The medium's close reports what a last flush could not write.
SavesResult Closed(VolumeMedium& medium, SavesResult result) {
  const Outcome closed = medium.Close();
  if (result.ok() && !closed.ok()) return ResultOf(closed, true);
  return result;
}

}  // namespace

SavesListing VolumeSavesSource::List(const SavesTarget& target) {
  SavesListing listing;
  VolumeMedium medium;
  listing.outcome = medium.Open(target.path, VolumeMedium::Access::Read, context_);
  if (!listing.outcome.ok()) return listing;
  FatxVolume volume;
  const Outcome opened = volume.Open(medium, FatxVolume::Mode::Read);
  if (opened.status == Status::NotFatx) return listing;  // no memory unit: an empty list
  if (!opened.ok()) {
    listing.outcome = opened;
    return listing;
  }
  std::vector<GameListing> games;
  const Outcome listed = ListSaves(volume, games);
  if (!listed.ok()) {
    listing.outcome = listed;
    return listing;
  }
  listing.hasVolume = true;
  for (const GameListing& game : games) {
    GameInfo info{game.titleId, game.name, game.sizeBytes, TimeOf(game.modified), game.picture, {}};
    for (const SaveListing& save : game.saves) {
      info.saves.push_back({save.id, save.name, save.sizeBytes, TimeOf(save.modified), save.picture});
    }
    listing.games.push_back(std::move(info));
  }
  listing.freeBytes = volume.FreeBytes();
  const FatxCheckResult check = CheckFatx(medium);
  listing.consistent = check.Consistent();
  // Damage only: a remark (a chain longer than its file) loses nothing. A volume
  // not walked at all (clusters of another size) counts as one problem.
  listing.problems = listing.consistent ? 0 : std::max<std::uint32_t>(check.damage, 1);
  if (!check.outcome.ok()) listing.outcome = check.outcome;
  return listing;
}

SavesResult VolumeSavesSource::Import(const SavesTarget& target, const std::string& archive, bool replace,
                                      const SavesProgress& progress) {
  VolumeMedium medium;
  FatxVolume volume;
  if (auto refused = OpenForChange(target, context_, medium, volume)) return *refused;
  ImportOptions options;
  options.replace = replace;
  options.progress = progress;
  ImportReport report;
  return Closed(medium, ResultOf(ImportSaves(volume, archive, options, report), true));
}

SavesResult VolumeSavesSource::Export(const SavesTarget& target, const SavesSelection& what,
                                      const std::string& zipPath, const SavesProgress& progress) {
  VolumeMedium medium;
  Outcome outcome = medium.Open(target.path, VolumeMedium::Access::Read, context_);
  if (!outcome.ok()) return ResultOf(std::move(outcome), false);
  FatxVolume volume;
  outcome = volume.Open(medium, FatxVolume::Mode::Read);
  if (!outcome.ok()) return ResultOf(std::move(outcome), false);
  ExportOptions options;
  options.progress = progress;
  ExportReport report;
  return ResultOf(ExportSaves(volume, PathOf(what), zipPath, options, report), false);
}

SavesResult VolumeSavesSource::Delete(const SavesTarget& target, const SavesSelection& what,
                                      const SavesProgress& progress) {
  VolumeMedium medium;
  FatxVolume volume;
  if (auto refused = OpenForChange(target, context_, medium, volume)) return *refused;
  if (progress) progress(0, 1);
  SavesResult result = ResultOf(volume.Remove("/" + PathOf(what), true), true);
  if (progress) progress(1, 1);
  return Closed(medium, std::move(result));
}

SavesResult VolumeSavesSource::Format(const SavesTarget& target, const SavesProgress& progress) {
  VolumeMedium medium;
  Outcome opened = medium.Open(target.path, VolumeMedium::Access::Change, context_);
  if (!opened.ok()) return ResultOf(std::move(opened), false);
  if (progress) progress(0, 1);
  const Outcome formatted = FormatFatx(medium);
  SavesResult result = ResultOf(formatted, formatted.status != Status::BadMediumSize);
  if (progress) progress(1, 1);
  return Closed(medium, std::move(result));
}

}  // namespace kallowen::ui
