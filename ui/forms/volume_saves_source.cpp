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
#include "volume/medium_identify.h"
#include "core/disk/format_disk.h"
#include "volume/saves_root.h"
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
  if (result.refusal == SavesRefusal::None) result.outcome = std::move(outcome);
  return result;
}

SavesSelection SelectionOf(const SaveId& id) { return {id.titleId, id.saveId}; }

// An import's clashes as the window words them: the saves in the way, asked
// about; a name twice in the archive named by both copies.
void TakeClashes(const ImportReport& report, SavesResult& result) {
  for (const ImportClash& clash : report.clashes) {
    switch (clash.kind) {
      case ClashKind::SaveDiffers:
        result.clashes.push_back(SelectionOf(clash.save));
        result.clashCopies.push_back(
            {TimeOf(clash.unitStamp), TimeOf(clash.archiveStamp), clash.unitBytes, clash.archiveBytes});
        break;
      case ClashKind::TwiceInArchive:
        result.refusal = SavesRefusal::TwiceInArchive;
        result.clash = clash.copies.at(0);
        result.clashOther = clash.copies.at(1);
        result.clashFolders = clash.roots;
        break;
      case ClashKind::FileOnUnit: result.clash = clash.file.substr(1); break;
    }
  }
  if (result.clash.empty() && !result.clashes.empty()) {
    const SavesSelection& first = result.clashes.front();
    result.clash = first.titleId + (first.saveFolder.empty() ? "" : "/" + first.saveFolder);
  }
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

// Whether two media are one: the same file or device, however named.
bool SameMedium(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  const std::filesystem::path first(std::u8string(a.begin(), a.end()));
  const std::filesystem::path second(std::u8string(b.begin(), b.end()));
  return std::filesystem::equivalent(first, second, error) && !error;
}

// What the user chose to replace and to keep, as an import takes it.
ImportOptions OptionsOf(const SavesChoices& choices) {
  ImportOptions options;
  for (const SavesSelection& one : choices.replace) {
    if (one.titleId.empty()) options.replace = true;  // the whole unit: every save in the way
    options.replaceSaves.push_back({one.titleId, one.saveFolder});
  }
  for (const SavesSelection& one : choices.keep) options.keepSaves.push_back({one.titleId, one.saveFolder});
  options.from = choices.from;
  options.game = choices.game;
  // Every save in the way is decided by then: what `replace` adds is the title data's.
  if (choices.replaceTitleData) options.replace = true;
  return options;
}

}  // namespace

SavesListing VolumeSavesSource::List(const SavesTarget& target) {
  SavesListing listing;
  UnitSession unit(context_);
  listing.outcome = unit.OpenMedium(target.path, VolumeMedium::Access::Read);
  if (!listing.outcome.ok()) return listing;
  // A console disk shows its E:'s saves, under \UDATA.
  listing.outcome = unit.ChoosePartition(std::nullopt);
  if (!listing.outcome.ok()) return listing;
  if (unit.Partition()) listing.partition = unit.Partition()->letter;
  const Outcome opened = unit.OpenVolume(FatxVolume::Mode::Read);
  if (opened.status == Status::NotFatx) {  // no memory unit: an empty list, and what is there instead
    listing.contents = IdentifyMedium(unit.Medium(), target.path, target.isDrive);
    return listing;
  }
  if (!opened.ok()) {
    listing.outcome = opened;
    return listing;
  }
  SavesRoot root;
  listing.outcome = EnterSavesRoot(unit, false, root);
  if (!listing.outcome.ok()) return listing;
  std::vector<GameListing> games;
  const Outcome listed = root.present ? ListSaves(unit.Volume(), games) : Outcome::Success();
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
  SavesRoot root;
  if (Outcome entered = EnterSavesRoot(unit, true, root); !entered.ok()) return Closed(unit, ResultOf(entered, true));
  ImportOptions options = OptionsOf(choices);
  options.progress = progress;
  options.titleData = TitleDataPlaceOf(unit);  // a disk's TDATA goes into E:\TDATA
  ImportReport report;
  const Outcome imported = ImportSaves(unit.Volume(), archive, options, report);
  if (!imported.ok()) (void)UndoSavesRoot(unit, root);  // a refusal leaves the disk as it was
  SavesResult result = ResultOf(imported, true);
  TakeClashes(report, result);
  if (imported.status == Status::AlreadyExists && report.titleDataDiffers) {
    result.refusal = SavesRefusal::TitleDataClash;
    result.clash = imported.path;  // "/TDATA/4d530004/settings.bin"
  }
  for (const SaveId& save : report.written) result.added.push_back(SelectionOf(save));
  result.leftOut = report.leftOut;
  result.titleDataFiles = report.titleDataFiles;
  result.titleDataReplaced = report.titleDataReplaced;
  if (!options.titleData) result.titleDataLeftOut = report.titleData;
  return Closed(unit, std::move(result));
}

SavesResult VolumeSavesSource::Export(const SavesTarget& target, const std::vector<SavesSelection>& what,
                                      const std::string& zipPath, const SavesProgress& progress) {
  UnitSession unit(context_);
  if (Outcome opened = unit.Open(target.path, FatxVolume::Mode::Read); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  SavesRoot root;
  if (Outcome entered = EnterSavesRoot(unit, false, root); !entered.ok()) return ResultOf(entered, false);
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
  SavesRoot root;
  if (Outcome entered = EnterSavesRoot(unit, false, root); !entered.ok()) return Closed(unit, ResultOf(entered, true));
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
  // Straight from one volume to the other, through the import's rules: the
  // same clashes, the same rules for a game's own files, no archive between.
  UnitSession source(context_);
  if (Outcome opened = source.Open(from.path, FatxVolume::Mode::Read); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  UnitSession unit(context_);
  if (Outcome opened = unit.Open(to.path, FatxVolume::Mode::Change); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  SavesRoot fromRoot;
  if (Outcome entered = EnterSavesRoot(source, false, fromRoot); !entered.ok()) return ResultOf(entered, false);
  SavesRoot toRoot;
  if (Outcome entered = EnterSavesRoot(unit, true, toRoot); !entered.ok()) return Closed(unit, ResultOf(entered, true));
  ImportOptions options = OptionsOf(choices);
  options.progress = progress;
  std::vector<std::string> paths;
  for (const SavesSelection& one : what) paths.push_back(PathOf(one));
  ImportReport report;
  const Outcome copied = CopySaves(source.Volume(), unit.Volume(), paths, options, report);
  if (!copied.ok()) (void)UndoSavesRoot(unit, toRoot);  // a refusal leaves the disk as it was
  SavesResult result = ResultOf(copied, true);
  TakeClashes(report, result);
  for (const SaveId& save : report.written) result.added.push_back(SelectionOf(save));
  (void)source.Close();  // only read
  return Closed(unit, std::move(result));
}

SavesResult VolumeSavesSource::Format(const SavesTarget& target, const SavesProgress& progress) {
  UnitSession unit(context_);
  if (Outcome opened = unit.OpenMedium(target.path, VolumeMedium::Access::Change); !opened.ok()) {
    return ResultOf(std::move(opened), false);
  }
  // A console disk is never formatted as one memory unit: only its E:.
  if (Outcome chosen = unit.ChoosePartition(std::nullopt); !chosen.ok()) return Closed(unit, ResultOf(chosen, false));
  if (progress) progress(0, 1);
  const Outcome formatted =
      unit.Partition() ? FormatPartition(unit.Medium(), *unit.Partition()) : FormatFatx(unit.Medium());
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
