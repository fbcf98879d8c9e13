#include "ui/forms/saves_form_controller.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/saves/xpr_image.h"
#include "text/format_size.h"
#include "ui/forms/drive_source.h"
#include "ui/forms/export_name.h"
#include "ui/forms/handler_table.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_form_view.h"
#include "ui/forms/saves_target.h"
#include "volume/access_context.h"
#include "volume/drive_list.h"
#include "volume/drive_ops.h"

namespace kallowen::ui {
namespace {

RgbaImage PictureOf(const std::vector<std::uint8_t>& file) {
  if (file.empty()) return {};
  return DecodeXprImage(file).value_or(RgbaImage{});
}

std::vector<TreeItem> TreeOf(const SavesListing& listing) {
  std::vector<TreeItem> items;
  for (const GameInfo& game : listing.games) {
    TreeItem item{{GameTitle(game), FormatSize(game.bytes), DateText(game.modified)}, {}, PictureOf(game.picture)};
    for (const SaveInfo& save : game.saves) {
      item.children.push_back(
          {{SaveTitle(save), FormatSize(save.bytes), DateText(save.modified)}, {}, PictureOf(save.picture)});
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string Folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

auto TimeKey(const SavesTime& time) { return std::tie(time.year, time.month, time.day, time.hour, time.minute); }

// Orders games among games and each game's saves among its saves by a
// column: the name as shown (letters of either case alike), the size or the
// date. Stable: what compares equal keeps the order the unit stores it in.
template <typename Item, typename Title>
void SortBy(std::vector<Item>& items, int column, bool descending, Title title) {
  const auto less = [&](const Item& a, const Item& b) {
    switch (column) {
      case kSizeColumn: return a.bytes < b.bytes;
      case kDateColumn: return TimeKey(a.modified) < TimeKey(b.modified);
      default: return Folded(title(a)) < Folded(title(b));
    }
  };
  std::stable_sort(items.begin(), items.end(),
                   [&](const Item& a, const Item& b) { return descending ? less(b, a) : less(a, b); });
}

// The removable drives, those whose first bytes are FATX's signature first,
// each part in the list's order. Fixed disks are left out unread. The probe
// asks nobody: a drive the system's own opener cannot read is simply one
// without a unit, and the user is asked only on opening it.
std::vector<Drive> RemovableDrivesUnitsFirst(DriveSource& drives) {
  std::vector<Drive> units, others;
  for (Drive& drive : drives.List().drives) {
    if (!drive.removable) continue;
    WorkingImage head;
    const ProbeResult probe = ProbeDrive(head, drive.volumePath, SystemAccess());
    (probe.outcome.ok() && probe.isFatx ? units : others).push_back(std::move(drive));
  }
  units.insert(units.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
  return units;
}

}  // namespace

void TSavesFormController::FormShow() {
  view_.SetTitle(SavesTitle(target_));
  if (drives_ == nullptr) {
    if (target_) {
      entries_ = {{*target_, MediumName(*target_)}};
      entry_ = 0;
    }
    ShowEntries();
    if (!target_) {
      ShowListing(SavesListing{});
      return;
    }
    Reload();
    return;
  }
  auto found = std::make_shared<std::vector<Drive>>();
  busy_ = true;
  UpdateButtons();
  view_.SetCaption(kSavesLine, LookingForUnitsLine());
  view_.RunInBackground(
      [drives = drives_, found](const TSavesFormView::Report&) { *found = RemovableDrivesUnitsFirst(*drives); },
      [](std::uint64_t, std::uint64_t) {},
      [this, found] {
        busy_ = false;
        ShowDrives(std::move(*found));
      });
}

void TSavesFormController::ShowDrives(std::vector<Drive> drives) {
  entries_.clear();
  std::optional<std::size_t> pick;
  for (const Drive& drive : drives) {
    if (chosen_ && drive.volumePath == chosen_->path) pick = entries_.size();
    entries_.push_back({DriveTarget(drive), drive.text});
  }
  if (!pick && !entries_.empty()) pick = 0;  // a stick with a unit where there is one
  if (pick) return Open(*pick);
  target_.reset();
  entry_ = -1;
  ShowEntries();
  view_.SetTitle(SavesTitle(target_));
  ShowListing(SavesListing{});
}

void TSavesFormController::ShowEntries() {
  std::vector<std::string> texts;
  for (const DriveEntry& entry : entries_) texts.push_back(entry.text);
  view_.FillDrives(texts, entry_);
}

void TSavesFormController::Open(std::size_t entry) {
  entry_ = static_cast<int>(entry);
  target_ = entries_[entry].target;
  ShowEntries();
  view_.SetTitle(SavesTitle(target_));
  Reload();
}

void TSavesFormController::ComboBox1Change() {
  if (busy_) return ShowEntries();  // the list is disabled: a choice arriving anyway is undone
  const int chosen = view_.SelectedDrive();
  if (chosen < 0 || chosen >= static_cast<int>(entries_.size())) return;
  // The entry open already is read again only where it failed: access may since have been given.
  if (chosen == entry_ && listing_.outcome.ok()) return;
  Open(static_cast<std::size_t>(chosen));
}

void TSavesFormController::Button1Click() {
  if (busy_) return;
  const std::optional<std::string> path = view_.AskImageFileName();
  if (!path) return;
  // The list shows one image, the one opened last, after the drives.
  std::erase_if(entries_, [](const DriveEntry& entry) { return !entry.target.isDrive; });
  const SavesTarget image = ImageFileTarget(*path);
  entries_.push_back({image, MediumName(image)});
  Open(entries_.size() - 1);
}

void TSavesFormController::Button2Click() {
  if (busy_ || !listing_.hasVolume) return;
  const std::optional<std::string> source = view_.AskImportSource();
  if (!source) return;
  Import(*source, false);
}

void TSavesFormController::Button3Click() {
  if (busy_ || !listing_.hasVolume) return;
  const std::vector<ChosenOfGame> chosen = Chosen();
  const std::optional<std::string> zip = view_.AskExportFileName(ExportFileName(chosen));
  if (!zip) return;
  RunLong(
      SavesWork::Exporting,
      [this, target = *target_, what = SelectionsOf(chosen), zip = *zip](const SavesProgress& progress) {
        return source_.Export(target, what, zip, progress);
      },
      [this](const SavesResult& result) {
        if (!result.ok()) view_.ShowFailure(FailureSentence(SavesWork::Exporting, result));
        ShowSummary();  // the unit is as it was: its line comes back, the selection stays
      });
}

void TSavesFormController::Button4Click() {
  if (busy_) return;
  std::vector<ChosenOfGame> chosen = Chosen();
  if (chosen.empty() || !view_.Confirm(DeleteQuestion(chosen))) return;
  // A game left without saves keeps its folder with its name and picture,
  // unless the user lets it go too.
  std::vector<ChosenOfGame> emptied;
  std::copy_if(chosen.begin(), chosen.end(), std::back_inserter(emptied),
               [](const ChosenOfGame& of) { return of.AllItsSaves(); });
  if (!emptied.empty() && view_.Confirm(RemoveEmptiedGamesQuestion(emptied))) {
    for (ChosenOfGame& of : chosen) {
      if (!of.AllItsSaves()) continue;
      of.wholeGame = true;
      of.saves.clear();
    }
  }
  RunLong(
      SavesWork::Deleting,
      [this, target = *target_, what = SelectionsOf(chosen)](const SavesProgress& progress) {
        return source_.Delete(target, what, progress);
      },
      [this](const SavesResult& result) {
        if (!result.ok()) view_.ShowFailure(FailureSentence(SavesWork::Deleting, result));
        Reload();
      });
}

void TSavesFormController::Button5Click() {
  if (busy_ || !target_ || !listing_.outcome.ok()) return;
  if (!view_.Confirm(FormatQuestion(*target_))) return;
  RunLong(
      SavesWork::Formatting,
      [this, target = *target_](const SavesProgress& progress) { return source_.Format(target, progress); },
      [this](const SavesResult& result) {
        if (!result.ok()) view_.ShowFailure(FailureSentence(SavesWork::Formatting, result));
        Reload();
      });
}

void TSavesFormController::Button6Click() {
  if (!busy_) view_.Close();
}

void TSavesFormController::TreeView1Change() { UpdateButtons(); }

void TSavesFormController::TreeView1ColumnClick(int column) {
  if (busy_ || column < 0 || column > kDateColumn) return;
  sortDescending_ = column == sortColumn_ && !sortDescending_;
  sortColumn_ = column;
  const std::vector<SavesSelection> selected = SelectedLines();
  ShowListing(listing_);
  Select(selected);
}

void TSavesFormController::Select(const std::vector<SavesSelection>& what) {
  std::set<std::pair<std::string_view, std::string_view>> names;
  for (const SavesSelection& one : what) names.emplace(one.titleId, one.saveFolder);
  std::vector<TreePlace> places;
  for (std::size_t i = 0; i < listing_.games.size(); ++i) {
    const GameInfo& game = listing_.games[i];
    if (names.contains({game.titleId, {}})) places.push_back({static_cast<int>(i), -1});
    for (std::size_t j = 0; j < game.saves.size(); ++j) {
      if (names.contains({game.titleId, game.saves[j].folder})) {
        places.push_back({static_cast<int>(i), static_cast<int>(j)});
      }
    }
  }
  view_.SelectItems(places);
  UpdateButtons();
}

void TSavesFormController::DeleteKey() {
  if (!busy_ && listing_.hasVolume && !Chosen().empty()) Button4Click();
}

bool TSavesFormController::AcceptsDrop() const { return !busy_ && listing_.hasVolume; }

void TSavesFormController::Dropped(const std::vector<std::string>& paths) {
  if (!AcceptsDrop() || paths.empty()) return;
  Import(paths.front(), false);
}

void TSavesFormController::Import(const std::string& source, bool replace) {
  RunLong(
      SavesWork::Importing,
      [this, target = *target_, source, replace](const SavesProgress& progress) {
        // Until each save is asked about: Yes replaced every save in the way.
        SavesChoices choices;
        if (replace) choices.replace.push_back(SavesSelection{});
        return source_.Import(target, source, choices, progress);
      },
      [this, source, replace](const SavesResult& result) {
        if (result.refusal == SavesRefusal::Clash && !replace && !result.changed) {
          if (view_.Confirm(ReplaceQuestion(result.clash))) {
            Import(source, true);
            return;
          }
          ShowListing(listing_);  // nothing was changed
          return;
        }
        if (!result.ok()) view_.ShowFailure(FailureSentence(SavesWork::Importing, result));
        Reload();
      });
}

void TSavesFormController::Reload() {
  auto listing = std::make_shared<SavesListing>();
  busy_ = true;
  UpdateButtons();
  view_.SetCaption(kSavesLine, ProgressLine(SavesWork::Reading, 0, 0));
  view_.RunInBackground(
      [this, listing, target = *target_](const TSavesFormView::Report&) { *listing = source_.List(target); },
      [](std::uint64_t, std::uint64_t) {},
      [this, listing] {
        busy_ = false;
        ShowListing(*listing);
      });
}

void TSavesFormController::RunLong(SavesWork work, Work run, Finish finish) {
  auto result = std::make_shared<SavesResult>();
  busy_ = true;
  UpdateButtons();
  view_.SetCaption(kSavesLine, ProgressLine(work, 0, 0));
  view_.RunInBackground(
      [result, run = std::move(run)](const TSavesFormView::Report& report) { *result = run(report); },
      [this, work](std::uint64_t done, std::uint64_t total) {
        view_.SetCaption(kSavesLine, ProgressLine(work, done, total));
      },
      [this, result, finish = std::move(finish)] {
        busy_ = false;
        UpdateButtons();
        finish(*result);
      });
}

void TSavesFormController::ShowListing(const SavesListing& listing) {
  if (&listing != &listing_) listing_ = listing;
  if (sortColumn_ >= 0) {
    SortBy(listing_.games, sortColumn_, sortDescending_, GameTitle);
    for (GameInfo& game : listing_.games) SortBy(game.saves, sortColumn_, sortDescending_, SaveTitle);
  }
  view_.FillTree(TreeOf(listing_));
  view_.ShowSortColumn(sortColumn_, sortDescending_);
  ShowSummary();
  UpdateButtons();
}

void TSavesFormController::ShowSummary() {
  if (target_) {
    view_.SetCaption(kSavesLine, SummaryLine(*target_, listing_));
  } else {
    view_.SetCaption(kSavesLine, NothingOpenLine());
  }
}

void TSavesFormController::UpdateButtons() {
  const bool idle = !busy_;
  const bool volume = idle && listing_.hasVolume;
  view_.SetEnabled(kSavesDriveList, idle);
  view_.SetEnabled(kOpenImageButton, idle);
  view_.SetEnabled(kImportButton, volume);
  view_.SetEnabled(kExportButton, volume);
  view_.SetEnabled(kDeleteButton, volume && !SelectedLines().empty());
  view_.SetEnabled(kFormatButton, idle && target_.has_value() && listing_.outcome.ok());
  view_.SetEnabled(kCloseButton, idle);
}

std::vector<SavesSelection> TSavesFormController::SelectedLines() const {
  std::vector<SavesSelection> lines;
  for (const TreePlace& place : view_.SelectedItems()) {
    if (place.item < 0 || place.item >= static_cast<int>(listing_.games.size())) continue;
    const GameInfo& game = listing_.games[static_cast<std::size_t>(place.item)];
    if (place.child < 0) {
      lines.push_back({game.titleId, {}});
    } else if (place.child < static_cast<int>(game.saves.size())) {
      lines.push_back({game.titleId, game.saves[static_cast<std::size_t>(place.child)].folder});
    }
  }
  return lines;
}

std::vector<ChosenOfGame> TSavesFormController::Chosen() const { return GroupByGame(listing_.games, SelectedLines()); }

std::vector<SavesSelection> TSavesFormController::Selections() const { return SelectionsOf(Chosen()); }

bool TSavesFormController::Invoke(std::string_view handler) {
  static constexpr HandlerEntry<TSavesFormController> kHandlers[] = {
      {"Button1Click", &TSavesFormController::Button1Click},
      {"Button2Click", &TSavesFormController::Button2Click},
      {"Button3Click", &TSavesFormController::Button3Click},
      {"Button4Click", &TSavesFormController::Button4Click},
      {"Button5Click", &TSavesFormController::Button5Click},
      {"Button6Click", &TSavesFormController::Button6Click},
      {"TreeView1Change", &TSavesFormController::TreeView1Change},
      {"ComboBox1Change", &TSavesFormController::ComboBox1Change},
      {"FormShow", &TSavesFormController::FormShow},
      {"FormClose", &TSavesFormController::FormClose},
  };
  return InvokeByName<TSavesFormController>(*this, kHandlers, handler);
}

}  // namespace kallowen::ui
