// SPDX-License-Identifier: GPL-3.0-or-later
// What the saves window asks when an import or a copy finds saves in the way
// (one question per save, by the names the list shows), what it tries again
// with the answers, and what the line says afterwards; "Copy to…"'s menu.
#include <gtest/gtest.h>

#include "tests/ui/forms/fake_saves.h"
#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_texts.h"

namespace kallowen::ui::testing {
namespace {

const SavesSelection kCareer{"4d530004", "a1b2c3d4e5f6"};
const SavesSelection kTimeTrial{"4d530004", "0f0e0d0c0b0a"};
const SavesSelection kLegendary{"41560017", "5f4e3d2c1b0a"};

SavesResult Clashing(std::vector<SavesSelection> clashes) {
  SavesResult result = MakeSavesResult(Outcome::Success(), SavesRefusal::Clash, false,
                                       clashes.front().titleId + "/" + clashes.front().saveFolder);
  result.clashes = std::move(clashes);
  return result;
}

SavesResult Written(std::vector<SavesSelection> added) {
  SavesResult result = MakeSavesResult(Outcome::Success(), SavesRefusal::None, true);
  result.added = std::move(added);
  return result;
}

// The unit's copy is named with its size and date, as the list shows them.
std::string Question(const char* game, const char* save, const std::string& facts = {}) {
  return std::string(game) + ": \"" + save + "\" is on the unit already" + (facts.empty() ? "" : " (" + facts + ")") +
         ". Replace it with the archive's? No keeps the unit's.";
}

class SavesQuestions : public ::testing::Test {
 protected:
  SavesQuestions() {
    view.controller = &controller;
    source.listing = ThreeGames();
    controller.FormShow();
    source.calls.clear();
  }

  FakeSavesFormView view;
  FakeSavesSource source;
  TSavesFormController controller{view, source, FakeStick()};
};

// Two saves in the way, each answered Yes or No: the import runs again with
// those answers, and what it then wrote is selected and named in the line.
TEST_F(SavesQuestions, EachSaveInTheWayIsAskedAboutByNameAndTheAnswersImported) {
  const struct {
    bool career, timeTrial;
    const char* again;
    std::vector<SavesSelection> added;
    const char* line;
    std::vector<TreePlace> selected;
  } kCases[] = {
      {true, true, " replace 4d530004/a1b2c3d4e5f6,4d530004/0f0e0d0c0b0a", {kCareer, kTimeTrial},
       "Imported Racing Game: 2 saves", {{0, 0}, {0, 1}}},
      {true, false, " replace 4d530004/a1b2c3d4e5f6 keep 4d530004/0f0e0d0c0b0a", {kCareer},
       "Imported Racing Game: 1 save", {{0, 0}}},
      {false, true, " replace 4d530004/0f0e0d0c0b0a keep 4d530004/a1b2c3d4e5f6", {kTimeTrial},
       "Imported Racing Game: 1 save", {{0, 1}}},
      // Every answer No and nothing else new: the engine writes nothing, and the line says why.
      {false, false, " keep 4d530004/a1b2c3d4e5f6,4d530004/0f0e0d0c0b0a", {},
       "Nothing imported: the unit keeps its own saves", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.again);
    view.questions.clear();
    source.calls.clear();
    source.next = {Clashing({kCareer, kTimeTrial}), Written(c.added)};
    view.answers = {c.career, c.timeTrial};
    view.imports.push_back("/saves/pack.zip");
    controller.Button2Click();
    EXPECT_EQ(view.questions, (std::vector<std::string>{Question("Racing Game", "Career", "64.0 KiB, 2026-03-09 14:05"),
                                                        Question("Racing Game", "Time Trial", "32.0 KiB, 2026-02-21 19:42")}));
    EXPECT_EQ(source.calls, (std::vector<std::string>{"import /saves/pack.zip",
                                                      std::string("import /saves/pack.zip") + c.again,
                                                      "list /dev/sdx"}));
    EXPECT_EQ(view.Caption(kSavesLine), std::string(c.line) + ". 1,895 blocks free (29.6 MiB), the check finds it consistent");
    EXPECT_EQ(view.selected, c.selected);
  }
  EXPECT_TRUE(view.failures.empty());
  EXPECT_EQ(view.unexpected, 0);
}

// A save the unit has no name for is asked about by its folder; a refusal
// that names saves answered already is shown, not asked again.
TEST_F(SavesQuestions, ANamelessSaveByItsFolderAndNoQuestionTwice) {
  source.next = {Clashing({{"54540059", "c0ffee"}}), Clashing({{"54540059", "c0ffee"}})};
  view.answers = {true};
  view.Select(TreePlace{2, -1});
  controller.Dropped({"/saves/pack.zip"});
  EXPECT_EQ(view.questions, std::vector<std::string>{Question("54540059", "c0ffee")});
  EXPECT_EQ(source.calls, (std::vector<std::string>{"import /saves/pack.zip",
                                                    "import /saves/pack.zip replace 54540059/c0ffee",
                                                    "list /dev/sdx"}));
  EXPECT_EQ(view.failures,
            std::vector<std::string>{"The import failed: '54540059/c0ffee' is on the unit already. Nothing was changed."});
  EXPECT_EQ(view.unexpected, 0);
}

// The line after an import or a copy: each game once by its name, its saves counted.
TEST(SavesWrittenLine, NamesEachGameOnceWithItsSavesCounted) {
  const SavesListing names = ThreeGames();
  const struct {
    SavesWork work;
    std::vector<SavesSelection> added;
    bool kept;
    const char* line;
  } kCases[] = {
      {SavesWork::Importing, {kCareer, kTimeTrial}, false, "Imported Racing Game: 2 saves"},
      {SavesWork::Importing, {kCareer, kLegendary, kTimeTrial}, false,
       "Imported Racing Game: 2 saves, Space Marine Saga: 1 save"},
      {SavesWork::Importing, {{"54540059", ""}, {"0badf00d", "s"}}, false, "Imported 54540059, 0badf00d: 1 save"},
      {SavesWork::Importing, {}, false, "Nothing imported: the unit has every save the archive holds"},
      {SavesWork::Importing, {}, true, "Nothing imported: the unit keeps its own saves"},
      {SavesWork::Copying, {kLegendary}, false, "Copied Space Marine Saga: 1 save to other.img"},
      {SavesWork::Copying, {}, false, "Nothing copied: other.img has every save chosen"},
      {SavesWork::Copying, {}, true, "Nothing copied: other.img keeps its own saves"},
  };
  for (const auto& c : kCases) EXPECT_EQ(WrittenLine(c.work, c.added, c.kept, names, "other.img"), c.line);
}

// The line keeps what an import did while the list is sorted; the next
// action (here an export) puts its own in its place.
TEST_F(SavesQuestions, TheLineAfterAnImportLastsUntilTheNextAction) {
  source.next = {Written({kLegendary})};
  view.imports.push_back("/saves/pack.zip");
  controller.Button2Click();
  const std::string imported =
      "Imported Space Marine Saga: 1 save. 1,895 blocks free (29.6 MiB), the check finds it consistent";
  EXPECT_EQ(view.Caption(kSavesLine), imported);
  EXPECT_EQ(view.selected, (std::vector<TreePlace>{{1, 0}}));
  controller.TreeView1ColumnClick(kSizeColumn);
  EXPECT_EQ(view.Caption(kSavesLine), imported);
  view.exports.push_back("/out/all.zip");
  controller.Button3Click();
  EXPECT_EQ(view.Caption(kSavesLine), "Exported \"Legendary, Level 7\" of Space Marine Saga to all.zip");

  // A unit the check finds damaged after an import: the findings follow what was done.
  source.listing.consistent = false;
  source.listing.problems = 2;
  source.next = {Written({kLegendary})};
  view.imports.push_back("/saves/pack.zip");
  controller.Button2Click();
  EXPECT_EQ(view.Caption(kSavesLine),
            "Imported Space Marine Saga: 1 save. Damaged: 2 problems (kallowen-cli check lists them); copy off what you "
            "can, then Format…");
}

// "Copy to…": enabled with a game or save selected; its menu offers the
// drives (none yet) and an image file; what is selected is copied there.
TEST_F(SavesQuestions, CopyToOffersAnImageFileAndCopiesTheSelection) {
  EXPECT_FALSE(view.Enabled(kCopyButton));
  view.Select(TreePlace{0, 0});
  EXPECT_TRUE(view.Enabled(kCopyButton));

  view.copyTargets = {std::nullopt, 0};
  controller.Button7Click();  // the menu closed
  view.images.push_back(std::nullopt);
  controller.Button7Click();  // the file dialog cancelled
  EXPECT_TRUE(source.calls.empty());
  EXPECT_EQ(view.copyMenus, (std::vector<std::vector<std::string>>(2, {"Image file…"})));

  view.copyTargets = {0};
  view.images.push_back("/images/other.img");
  source.next = {Written({kCareer})};
  controller.Button7Click();
  EXPECT_EQ(source.calls, std::vector<std::string>{"copy 4d530004/a1b2c3d4e5f6 /images/other.img"});
  EXPECT_EQ(view.progressLines.front(), "Copying… 25 %");
  EXPECT_EQ(view.Caption(kSavesLine), "Copied Racing Game: 1 save to other.img");
  EXPECT_EQ(view.selected, (std::vector<TreePlace>{{0, 0}})) << "what was copied stays selected";

  // Onto the unit itself: refused before anything runs.
  source.calls.clear();
  view.copyTargets = {0};
  view.images.push_back("/dev/sdx");
  controller.Button7Click();
  EXPECT_TRUE(source.calls.empty());
  EXPECT_EQ(view.failures, std::vector<std::string>{
                               "The copy failed: the target is the unit it would copy from. Nothing was changed."});
  EXPECT_EQ(view.unexpected, 0);
}

// Import…'s one picker (and a drop) hands over a ZIP, a folder, or a game's
// or save's metadata file standing for its folder: a save's folder alone goes
// into the game its parent folder names, and its clash questions ask again with that.
TEST_F(SavesQuestions, APickedMetadataFileImportsItsFolder) {
  const struct {
    const char* picked;
    const char* call;
  } kCases[] = {
      {"/saves/pack.zip", "import /saves/pack.zip"},
      {"/saves/backup", "import /saves/backup"},
      {"/saves/4d530004/TitleMeta.xbx", "import /saves/4d530004"},
      {"/saves/4D530004/a1b2c3d4e5f6/savemeta.XBX", "import /saves/4D530004/a1b2c3d4e5f6 game 4D530004"},
      // A save's folder whose parent names no game: alone, and the import says what is missing.
      {"/saves/mine/a1b2c3d4e5f6/SaveMeta.xbx", "import /saves/mine/a1b2c3d4e5f6"},
      {"/TitleMeta.xbx", "import /"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.picked);
    source.calls.clear();
    view.imports.push_back(c.picked);
    controller.Button2Click();
    ASSERT_FALSE(source.calls.empty());
    EXPECT_EQ(source.calls.front(), c.call);
    source.calls.clear();
    controller.Dropped({c.picked});
    ASSERT_FALSE(source.calls.empty());
    EXPECT_EQ(source.calls.front(), c.call);
  }
  // The game goes with the answers when the import is tried again.
  source.calls.clear();
  source.next = {Clashing({kCareer}), Written({kCareer})};
  view.imports.push_back("/saves/4d530004/a1b2c3d4e5f6/SaveMeta.xbx");
  view.answers = {true};
  controller.Button2Click();
  EXPECT_EQ(source.calls.at(1), "import /saves/4d530004/a1b2c3d4e5f6 replace 4d530004/a1b2c3d4e5f6 game 4d530004");
  EXPECT_TRUE(view.failures.empty());
  EXPECT_EQ(view.unexpected, 0);
}

// A copy's saves in the way are asked about as an import's are, naming the
// medium copied to; the copy runs again with the answers.
TEST_F(SavesQuestions, ACopyAsksAboutEachSaveInTheWayOnItsTarget) {
  view.Select(TreePlace{0, -1});
  view.copyTargets = {0};
  view.images.push_back("/images/other.img");
  source.next = {Clashing({kCareer, kTimeTrial}), Written({kTimeTrial})};
  view.answers = {false, true};
  controller.Button7Click();
  EXPECT_EQ(view.questions,
            (std::vector<std::string>{
                "Racing Game: \"Career\" is on other.img already. Replace it with the one copied (64.0 KiB, 2026-03-09 "
                "14:05)? No keeps other.img's.",
                "Racing Game: \"Time Trial\" is on other.img already. Replace it with the one copied (32.0 KiB, "
                "2026-02-21 19:42)? No keeps other.img's."}));
  EXPECT_EQ(source.calls, (std::vector<std::string>{
                              "copy 4d530004 /images/other.img",
                              "copy 4d530004 /images/other.img replace 4d530004/0f0e0d0c0b0a keep 4d530004/a1b2c3d4e5f6"}));
  EXPECT_EQ(view.Caption(kSavesLine), "Copied Racing Game: 1 save to other.img");
  EXPECT_EQ(view.selected, (std::vector<TreePlace>{{0, -1}}));
  EXPECT_TRUE(view.failures.empty());
  EXPECT_EQ(view.unexpected, 0);
}

// The replace question with both copies' times and sizes from the engine:
// the other copy's size and date beside the one the list shows, and which of
// the two is newer.
TEST(SavesTexts, TheReplaceQuestionSizesAndDatesBothCopiesAndSaysWhichIsNewer) {
  const SaveInfo shown{"a1b2c3d4e5f6", "Career", 64u << 10, {2018, 3, 1, 10, 0}, {}};
  const SavesTime older{2017, 6, 12, 9, 30};
  const SavesTime newer{2018, 3, 1, 10, 0};
  struct Case {
    SavesWork work;
    SavesResult::ClashCopies copies;
    const char* question;
    const SaveInfo* known = nullptr;
  };
  const Case cases[] = {
      {SavesWork::Importing, {newer, older},
       "Racing Game: \"Career\" is on the unit already (64.0 KiB, 2018-03-01 10:00). Replace it with the archive's "
       "(from 2017-06-12 09:30; the unit's is newer)? No keeps the unit's.", &shown},
      {SavesWork::Importing, {older, newer},
       "Racing Game: \"Career\" is on the unit already (64.0 KiB, 2018-03-01 10:00). Replace it with the archive's "
       "(from 2018-03-01 10:00; the archive's is newer)? No keeps the unit's.", &shown},
      {SavesWork::Importing, {newer, newer},
       "Racing Game: \"Career\" is on the unit already (64.0 KiB, 2018-03-01 10:00). Replace it with the archive's "
       "(from 2018-03-01 10:00)? No keeps the unit's.", &shown},
      {SavesWork::Importing, {newer, {}},  // an archive without times
       "Racing Game: \"Career\" is on the unit already (64.0 KiB, 2018-03-01 10:00). Replace it with the archive's? "
       "No keeps the unit's.", &shown},
      // Both sizes from the engine: the archive's beside its date.
      {SavesWork::Importing, {newer, older, 64u << 10, 48u << 10},
       "Racing Game: \"Career\" is on the unit already (64.0 KiB, 2018-03-01 10:00). Replace it with the archive's "
       "(48.0 KiB, from 2017-06-12 09:30; the unit's is newer)? No keeps the unit's.", &shown},
      {SavesWork::Importing, {{}, {}, 64u << 10, 48u << 10},  // neither dated, the list not knowing the save
       "Racing Game: \"Career\" is on the unit already (64.0 KiB). Replace it with the archive's (48.0 KiB)? No keeps "
       "the unit's."},
      // A copy: the list shows the one copied; the target's is the other.
      {SavesWork::Copying, {older, newer},
       "Racing Game: \"Career\" is on other.img already (from 2017-06-12 09:30; the one copied is newer). Replace it "
       "with the one copied (64.0 KiB, 2018-03-01 10:00)? No keeps other.img's.", &shown},
      {SavesWork::Copying, {older, newer, 16u << 10, 64u << 10},
       "Racing Game: \"Career\" is on other.img already (16.0 KiB, from 2017-06-12 09:30; the one copied is newer). "
       "Replace it with the one copied (64.0 KiB, 2018-03-01 10:00)? No keeps other.img's.", &shown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceSaveQuestion("Racing Game", "Career", c.work, "other.img", c.known, &c.copies), c.question);
  }
}

}  // namespace
}  // namespace kallowen::ui::testing
