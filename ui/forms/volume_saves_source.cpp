// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/forms/volume_saves_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/fatx/check.h"
#include "core/fatx/volume.h"
#include "core/host_path.h"
#include "core/stdio_file.h"
#include "core/saves/save_archive.h"
#include "core/saves/saves_listing.h"
#include "ui/forms/temp_folder.h"
#include "volume/unit_session.h"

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

// Files whose data another file's chain reaches too.
std::uint32_t CrossLinksOf(const FatxCheckResult& check) {
  return static_cast<std::uint32_t>(std::count_if(check.findings.begin(), check.findings.end(), [](const FatxFinding& f) {
    return f.problem == FatxProblem::CrossLinked;
  }));
}

// A change ends as the command line's do: flushed, the medium checked as it
// now lies, closed. The close reports what a last flush could not write.
SavesResult Closed(UnitSession& unit, SavesResult result) {
  FatxCheckResult check;
  const Outcome closed = unit.FinishAndCheck(check);
  if (result.ok() && !closed.ok()) return ResultOf(closed, true);
  if (closed.ok() && check.outcome.ok() && result.changed) {
    result.check.done = true;
    result.check.consistent = check.Consistent();
    result.check.problems = result.check.consistent ? 0 : std::max<std::uint32_t>(check.damage, 1);
    result.check.lostOnly = !result.check.consistent && check.OnlyLostClusters();
    result.check.crossLinks = CrossLinksOf(check);
    result.check.freeBytes = std::uint64_t{check.freeClusters} * check.clusterBytes;
  }
  return result;
}

// "/TITLE/SAVE" or "/TITLE" as the engine names a save or a game.
SavesSelection SelectionOf(const std::string& path) {
  const std::size_t save = path.find('/', 1);
  if (save == std::string::npos) return {path.substr(1), {}};
  return {path.substr(1, save - 1), path.substr(save + 1)};
}

// Whether two media are one: the same file or device, however named.
bool SameMedium(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  const std::filesystem::path first(std::u8string(a.begin(), a.end()));
  const std::filesystem::path second(std::u8string(b.begin(), b.end()));
  return std::filesystem::equivalent(first, second, error) && !error;
}

}  // namespace

SavesListing VolumeSavesSource::List(const SavesTarget& target) {
  SavesListing listing;
  UnitSession unit(context_);
  listing.outcome = unit.OpenMedium(target.path, VolumeMedium::Access::Read);
  if (!listing.outcome.ok()) return listing;
  const Outcome opened = unit.OpenVolume(FatxVolume::Mode::Read);
  if (opened.status == Status::NotFatx) return listing;  // no memory unit: an empty list
  if (!opened.ok()) {
    listing.outcome = opened;
    return listing;
  }
  std::vector<GameListing> games;
  const Outcome listed = ListSaves(unit.Volume(), games);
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
  listing.freeBytes = unit.Volume().FreeBytes();
  // The volume's open walked it all: its check is the listing's, read once.
  const FatxCheckResult& check = unit.Volume().CheckAtOpen();
  listing.consistent = check.Consistent();
  // Damage only: a remark (a chain longer than its file) loses nothing. A volume
  // not walked at all (clusters of another size) counts as one problem.
  listing.problems = listing.consistent ? 0 : std::max<std::uint32_t>(check.damage, 1);
  listing.lostOnly = !listing.consistent && check.OnlyLostClusters();
  listing.crossLinks = CrossLinksOf(check);
  if (!check.outcome.ok()) listing.outcome = check.outcome;
  return listing;
}

SavesResult VolumeSavesSource::Import(const SavesTarget& target, const std::string& archive,
                                      const SavesChoices& choices, const SavesProgress& progress) {
  UnitSession unit(context_);
  if (Outcome opened = unit.Open(target.path, FatxVolume::Mode::Change); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  ImportOptions options;
  for (const SavesSelection& one : choices.replace) {
    if (one.titleId.empty()) options.replace = true;  // the whole unit: every save in the way
    options.replaceSaves.push_back("/" + PathOf(one));
  }
  for (const SavesSelection& one : choices.keep) options.keepSaves.push_back("/" + PathOf(one));
  options.progress = progress;
  ImportReport report;
  SavesResult result = ResultOf(ImportSaves(unit.Volume(), archive, options, report), true);
  for (const std::string& save : report.clashes) result.clashes.push_back(SelectionOf(save));
  for (const std::string& save : report.written) result.added.push_back(SelectionOf(save));
  result.leftOut = report.leftOut;
  return Closed(unit, std::move(result));
}

SavesResult VolumeSavesSource::Export(const SavesTarget& target, const std::vector<SavesSelection>& what,
                                      const std::string& zipPath, const SavesProgress& progress) {
  UnitSession unit(context_);
  if (Outcome opened = unit.Open(target.path, FatxVolume::Mode::Read); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  ExportOptions options;
  options.progress = progress;
  ExportReport report;
  std::vector<std::string> paths;
  for (const SavesSelection& one : what) paths.push_back(PathOf(one));
  return ResultOf(ExportSaves(unit.Volume(), paths, zipPath, options, report), false);
}

SavesResult VolumeSavesSource::Delete(const SavesTarget& target, const std::vector<SavesSelection>& what,
                                      const SavesProgress& progress) {
  UnitSession unit(context_);
  if (Outcome opened = unit.Open(target.path, FatxVolume::Mode::Change); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  // A save goes with its game when both are chosen.
  std::vector<SavesSelection> gone;
  for (const SavesSelection& one : what) {
    const bool withItsGame = !one.saveFolder.empty() && std::any_of(what.begin(), what.end(), [&](const SavesSelection& other) {
      return other.titleId == one.titleId && other.saveFolder.empty();
    });
    if (!withItsGame && std::find(gone.begin(), gone.end(), one) == gone.end()) gone.push_back(one);
  }
  const std::uint64_t total = gone.size();
  if (progress) progress(0, total);
  for (std::size_t i = 0; i < gone.size(); ++i) {
    if (Outcome removed = unit.Volume().Remove("/" + PathOf(gone[i]), true); !removed.ok()) {
      return Closed(unit, ResultOf(std::move(removed), true));
    }
    if (progress) progress(i + 1, total);
  }
  return Closed(unit, ResultOf(Outcome::Success(), true));
}

SavesResult VolumeSavesSource::Copy(const SavesTarget& from, const std::vector<SavesSelection>& what,
                                    const SavesTarget& to, const SavesChoices& choices, const SavesProgress& progress) {
  if (SameMedium(from.path, to.path)) return MakeSavesResult(Outcome::Success(), SavesRefusal::SameMedium);
  // Through an archive, so a copy merges exactly as an import of the export
  // would: the same clashes, the same rules for a game's own files.
  TempFolder folder;
  if (Outcome made = folder.Make(); !made.ok()) return ResultOf(std::move(made), false);
  const std::string zip = folder.File("copy.zip");
  // Each half reports its own bytes: the export fills the first half of the whole, the import the second.
  const auto half = [&progress](bool second) -> SaveProgress {
    if (!progress) return {};
    return [&progress, second](std::uint64_t done, std::uint64_t total) {
      progress(second ? total + done : done, 2 * total);
    };
  };
  {
    UnitSession unit(context_);
    if (Outcome opened = unit.Open(from.path, FatxVolume::Mode::Read); !opened.ok()) {
      return ResultOf(std::move(opened), false);
    }
    ExportOptions options;
    options.progress = half(false);
    ExportReport report;
    std::vector<std::string> paths;
    for (const SavesSelection& one : what) paths.push_back(PathOf(one));
    if (Outcome exported = ExportSaves(unit.Volume(), paths, zip, options, report); !exported.ok()) {
      return ResultOf(std::move(exported), false);
    }
  }
  SavesResult result = Import(to, zip, choices, half(true));
  folder.Remove();
  return result;
}

SavesResult VolumeSavesSource::Format(const SavesTarget& target, const SavesProgress& progress) {
  UnitSession unit(context_);
  if (Outcome opened = unit.OpenMedium(target.path, VolumeMedium::Access::Change); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  if (progress) progress(0, 1);
  const Outcome formatted = FormatFatx(unit.Medium());
  SavesResult result = ResultOf(formatted, formatted.status != Status::BadMediumSize);
  if (progress) progress(1, 1);
  return Closed(unit, std::move(result));
}

SavesResult VolumeSavesSource::Repair(const SavesTarget& target) {
  UnitSession unit(context_);
  if (Outcome opened = unit.Open(target.path, FatxVolume::Mode::Repair); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  FatxRepairResult repaired;
  const Outcome outcome = unit.Volume().Repair(repaired);
  const std::uint64_t clusterBytes = unit.Volume().Geometry().clusterBytes;
  SavesResult result = ResultOf(outcome, outcome.ok() && (repaired.lostFreed > 0 || repaired.chainsTrimmed > 0));
  result.repaired = {repaired.lostFreed, repaired.chainsTrimmed,
                     std::uint64_t{repaired.lostFreed + repaired.surplusFreed} * clusterBytes};
  if (!outcome.ok() && MayHaveChanged(outcome.status)) result.changed = true;
  return Closed(unit, std::move(result));
}

SavesResult VolumeSavesSource::MakeImage(const std::string& path, std::uint64_t bytes) {
  if (bytes < kFatxMinFormatBytes || bytes > kFatxMaxFormatBytes) {
    return MakeSavesResult(Outcome::Success(), SavesRefusal::SizeNotFormattable);
  }
  // A new file only: one there already may hold someone's unit.
  std::error_code error;
  const std::filesystem::path file = HostPath(path);
  if (std::filesystem::exists(file, error) || error) {
    return MakeSavesResult(Outcome::Failure(Status::AlreadyExists, path, error.value()), SavesRefusal::FileExists);
  }
  {
    StdioFile created;
    if (Outcome made = created.Open(path, "w+b"); !made.ok()) return ResultOf(std::move(made), false);
    if (Outcome closed = created.Close(); !closed.ok()) return ResultOf(std::move(closed), true);
  }
  std::filesystem::resize_file(file, bytes, error);
  if (error) return ResultOf(Outcome::Failure(Status::WriteFailed, path, error.value()), true);
  UnitSession unit(context_);
  if (Outcome opened = unit.OpenMedium(path, VolumeMedium::Access::Change); !opened.ok()) {
    return ResultOf(std::move(opened), true);
  }
  return Closed(unit, ResultOf(FormatFatx(unit.Medium()), true));
}

}  // namespace kallowen::ui
