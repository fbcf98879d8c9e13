// SPDX-License-Identifier: GPL-3.0-or-later
// Several games and saves selected at once in the saves window: what an
// export and a delete carry and ask, a game left without saves, and a sort
// that keeps every selected line selected.
#include <gtest/gtest.h>

#include "tests/ui/forms/fake_saves.h"
#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_description.h"

namespace kallowen::ui::testing {
namespace {

// Rows: 0 Metal Arms (0.0 Hack, 0.1 Level 3, 0.2 Level 9, 0.3 Boss), 1 Halo 2
// (1.0 Campaign, 1.1 Legendary), 2 Space Marine Saga (2.0 Level 7), 3 a game
// known by its id with no saves, 4 Zed (4.0 Start, 4.1 End).
SavesListing FiveGames() {
  SavesListing listing;
  listing.hasVolume = true;
  listing.consistent = true;
  const auto game = [&](const char* id, const char* name, std::vector<const char*> saves) {
    GameInfo info{id, name, 16384, {2026, 1, 1, 0, 0}, {}, {}};
    for (std::size_t i = 0; i < saves.size(); ++i) {
      info.saves.push_back({"f" + std::to_string(i), saves[i], 16384 * (i + 1), {2026, 1, 1, 0, 0}, {}});
    }
    listing.games.push_back(std::move(info));
  };
  game("4d530004", "Metal Arms", {"Hack", "Level 3", "Level 9", "Boss"});
  game("4d530064", "Halo 2", {"Campaign", "Legendary"});
  game("41560017", "Space Marine Saga", {"Level 7"});
  game("54540059", "", {});
  game("5a5a0001", "Zed", {"Start", "End"});
  return listing;
}

class SavesSelected : public ::testing::Test {
 protected:
  SavesSelected() {
    view.controller = &controller;
    source.listing = FiveGames();
    controller.FormShow();
    source.calls.clear();
  }

  FakeSavesFormView view;
  FakeSavesSource source;
  TSavesFormController controller{view, source, FakeStick()};
};

TEST_F(SavesSelected, ExportWritesThemIntoOneZipNamedForThemAndTheSelectionStays) {
  const struct {
    std::vector<TreePlace> places;
    const char* suggested;
    const char* call;
    const char* line;  // what the line says after it
  } kCases[] = {
      {{}, "saves.zip", "export  /out/x.zip", "Exported 9 saves of 5 games to x.zip"},
      {{{0, 0}}, "Metal Arms - Hack.zip", "export 4d530004/f0 /out/x.zip", "Exported \"Hack\" of Metal Arms to x.zip"},
      {{{0, 1}, {0, 3}, {0, 0}}, "Metal Arms - 3 saves.zip",
       "export 4d530004/f0,4d530004/f1,4d530004/f3 /out/x.zip", "Exported 3 saves of Metal Arms to x.zip"},
      // A game takes its saves with it.
      {{{1, -1}, {1, 0}}, "Halo 2.zip", "export 4d530064 /out/x.zip", "Exported Halo 2 with its 2 saves to x.zip"},
      {{{3, -1}, {1, 1}, {4, -1}, {4, 1}}, "Saves - 3 games.zip", "export 4d530064/f1,54540059,5a5a0001 /out/x.zip",
       "Exported \"Legendary\" of Halo 2, 54540059 and Zed with its 2 saves to x.zip"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suggested);
    view.SelectLines(c.places);
    const std::vector<TreePlace> selected = view.selected;
    EXPECT_EQ(view.Enabled(kDeleteButton), !c.places.empty());
    EXPECT_TRUE(view.Enabled(kExportButton));
    view.exports.push_back("/out/x.zip");
    source.calls.clear();
    controller.Button3Click();
    EXPECT_EQ(view.suggestedExports.back(), c.suggested);
    EXPECT_EQ(source.calls, std::vector<std::string>{c.call});
    EXPECT_EQ(view.selected, selected);
    EXPECT_EQ(view.Enabled(kDeleteButton), !c.places.empty());
    EXPECT_EQ(view.Caption(kSavesLine), c.line);
  }
  // A failed export keeps it too.
  view.SelectLines({{0, 0}, {2, 0}});
  source.next.push_back(MakeSavesResult(Outcome::Failure(Status::WriteFailed, "/out/x.zip", 28)));
  view.exports.push_back("/out/x.zip");
  controller.Button3Click();
  EXPECT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.SelectedLines(), (std::vector<std::string>{"  Hack", "  Level 7"}));
  EXPECT_EQ(view.unexpected, 0);
}

// Asked once, the selection named by game; Yes deletes them in one call, No
// changes nothing. One item keeps the question it always had.
TEST_F(SavesSelected, DeleteOfSeveralAsksOnceNamingWhatGoes) {
  const struct {
    std::vector<TreePlace> places;
    const char* question;
    const char* call;
  } kCases[] = {
      {{{1, -1}, {0, 2}, {0, 1}, {0, 0}},
       "Delete 3 saves of \"Metal Arms\" and the game \"Halo 2\" with its 2 saves from the unit?",
       "delete 4d530004/f0,4d530004/f1,4d530004/f2,4d530064"},
      {{{0, 3}, {3, -1}, {2, -1}},
       "Delete the save \"Boss\" of \"Metal Arms\", the game \"Space Marine Saga\" with its save and the game "
       "\"54540059\" from the unit?",
       "delete 4d530004/f3,41560017,54540059"},
      {{{1, -1}, {1, 0}, {1, 1}},
       "Delete the game \"Halo 2\" (4d530064) with its 2 saves from the unit?", "delete 4d530064"},
      // More than three games: counted.
      {{{0, 0}, {0, 1}, {1, 0}, {3, -1}, {4, -1}},
       "Delete 2 games with their 2 saves and 3 saves of 2 other games from the unit?",
       "delete 4d530004/f0,4d530004/f1,4d530064/f0,54540059,5a5a0001"},
  };
  for (const auto& c : kCases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.call) + (yes ? " yes" : " no"));
      view.SelectLines(c.places);
      view.questions.clear();
      source.calls.clear();
      view.answers.push_back(yes);
      controller.DeleteKey();
      EXPECT_EQ(view.questions, std::vector<std::string>{c.question});
      const std::vector<std::string> calls =
          yes ? std::vector<std::string>{c.call, "list /dev/sdx"} : std::vector<std::string>{};
      EXPECT_EQ(source.calls, calls);
    }
  }
  EXPECT_EQ(view.unexpected, 0);
}

// Every save of a game going, the game not chosen: the game goes with them
// (the list shows no game without saves), named in the one question, and the
// line after it says so. No changes nothing.
TEST_F(SavesSelected, AGamesLastSavesTakeTheGameWithThemInOneQuestion) {
  const struct {
    std::vector<TreePlace> places;
    const char* question;
    const char* call;
    const char* line;
  } kCases[] = {
      {{{2, 0}},
       "Delete \"Level 7\", the last save of \"Space Marine Saga\"? The game goes with it.",
       "delete 41560017", "Deleted Space Marine Saga with its last save"},
      {{{1, 0}, {1, 1}},
       "Delete the last 2 saves of \"Halo 2\"? The game goes with them.", "delete 4d530064",
       "Deleted Halo 2 with its last 2 saves"},
      {{{0, 3}, {2, 0}},
       "Delete the save \"Boss\" of \"Metal Arms\" and the save \"Level 7\" of \"Space Marine Saga\" from the "
       "unit? That takes the last save of \"Space Marine Saga\": the game goes with it.",
       "delete 4d530004/f3,41560017", "Deleted \"Boss\" of Metal Arms and Space Marine Saga with its last save"},
      // Two games emptied, two not: the one question names both.
      {{{4, 0}, {2, 0}, {1, 0}, {1, 1}, {0, 0}},
       "Delete 5 saves of 4 games from the unit? That takes the last saves of \"Halo 2\" and \"Space Marine Saga\": "
       "the games go with them.",
       "delete 4d530004/f0,4d530064,41560017,5a5a0001/f0",
       "Deleted 5 saves of 4 games, and the 2 games whose last saves they were"},
  };
  for (const auto& c : kCases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(c.call + std::string(yes ? " yes" : " no"));
      view.SelectLines(c.places);
      view.questions.clear();
      source.calls.clear();
      view.answers.push_back(yes);
      controller.Button4Click();
      EXPECT_EQ(view.questions, std::vector<std::string>{c.question});
      const std::vector<std::string> calls =
          yes ? std::vector<std::string>{c.call, "list /dev/sdx"} : std::vector<std::string>{};
      EXPECT_EQ(source.calls, calls);
      if (yes) {
        EXPECT_EQ(view.Caption(kSavesLine).substr(0, std::string(c.line).size()), c.line);
      }
    }
  }
  EXPECT_EQ(view.unexpected, 0);
}

TEST_F(SavesSelected, SortingKeepsEverySelectedLineSelected) {
  view.SelectLines({{0, 1}, {1, -1}, {1, 0}, {4, 1}});
  controller.TreeView1ColumnClick(kNameColumn);
  controller.TreeView1ColumnClick(kNameColumn);  // descending: Zed first, the saves reversed
  EXPECT_EQ(view.Lines().front(), "Zed");
  EXPECT_EQ(view.SelectedLines(), (std::vector<std::string>{"  End", "  Level 3", "Halo 2", "  Campaign"}));
  EXPECT_TRUE(view.Enabled(kDeleteButton));
  view.exports.push_back("/out/x.zip");
  controller.Button3Click();
  EXPECT_EQ(view.suggestedExports.back(), "Saves - 3 games.zip");
  EXPECT_EQ(source.calls.back(), "export 5a5a0001/f1,4d530004/f1,4d530064 /out/x.zip");
  EXPECT_EQ(view.unexpected, 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
