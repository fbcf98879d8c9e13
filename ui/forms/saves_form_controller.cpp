#include "ui/forms/saves_form_controller.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/saves/xpr_image.h"
#include "text/format_size.h"
#include "ui/forms/export_name.h"
#include "ui/forms/handler_table.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_form_view.h"
#include "ui/forms/saves_target.h"
#include "volume/drive_list.h"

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

}  // namespace

void TSavesFormController::FormShow() {
  view_.SetTitle(SavesTitle(target_));
  if (!target_) {
    ShowListing(SavesListing{});
    return;
  }
  Reload();
}

void TSavesFormController::Button1Click() {
  if (busy_) return;
  const std::optional<std::string> path = view_.AskImageFileName();
  if (!path) return;
  target_ = ImageFileTarget(*path);
  view_.SetTitle(SavesTitle(target_));
  Reload();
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
    view_.SetCaption(kSavesLine, kNoMemoryUnit);
  }
}

void TSavesFormController::UpdateButtons() {
  const bool idle = !busy_;
  const bool volume = idle && listing_.hasVolume;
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
      {"FormShow", &TSavesFormController::FormShow},
      {"FormClose", &TSavesFormController::FormClose},
  };
  return InvokeByName<TSavesFormController>(*this, kHandlers, handler);
}

}  // namespace kallowen::ui
