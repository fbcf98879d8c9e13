// SPDX-License-Identifier: GPL-3.0-or-later
// TSavesForm's behaviour without a toolkit: a fake view stands in for the
// window and a fake memory unit for the engine, so every button, every
// refusal and every question answered yes and no is seen on its own.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/forms/fake_views.h"
#include "tests/ui/forms/xpr_picture.h"
#include "ui/forms/export_name.h"
#include "ui/forms/form1_controller.h"
#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/saves_texts.h"

namespace kallowen::ui::testing {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Two games: one named by its metadata with two saves, one known by its id only.
SavesListing TwoGames() {
  SavesListing listing;
  listing.hasVolume = true;
  listing.consistent = true;
  // Shown as 3,840 blocks: 60 MiB is 62,914,560 bytes, and 62,914,560 / 16384 = 3840. Many
  // expected lines below repeat this number, so a change here changes them too.
  listing.freeBytes = 60 * kMiB;
  // The game's 98304 bytes (96.0 KiB) are deliberately not the sum of its saves, 65536 + 16384 =
  // 81920: a form that added up the saves itself would show 80.0 KiB and fail the first test.
  GameInfo named{"4d530004", "Racing Game", 98304, {2026, 3, 9, 14, 5}, {}, {}};
  named.saves.push_back({"a1b2c3d4e5f6", "Career", 65536, {2026, 3, 9, 14, 5}, {}});
  // Neither a name nor a date: the tree must fall back to the folder's name and leave the date
  // cell blank.
  named.saves.push_back({"0f0e0d0c0b0a", "", 16384, {}, {}});
  listing.games.push_back(named);
  // No name and no saves: the id stands in for the name wherever a sentence or a file name needs
  // one, and a delete counts "0 saves".
  listing.games.push_back({"41560017", "", 16384, {2025, 12, 31, 23, 59}, {}, {}});
  return listing;
}

// A form over a fake view and a fake source, opened on a stick at /dev/sdx. Tests queue the user's
// choices in the view (imports, exports, images, answers) and the engine's results in source.next,
// call a handler, then compare source.calls and what the view was given. Cases that need a clean
// start in a loop build their own view, source and form instead.
class SavesForm : public ::testing::Test {
 protected:
  // Tests that act through the view, with Select or ChooseDrive, need this pointer set; those that
  // only call the form's own methods leave it unset on the views they make.
  SavesForm() { view.controller = &controller; }

  // The listing has to be in place before FormShow, which reads the unit and logs the first "list"
  // call. It may be called again on the same form to show another state of the unit.
  void Show(SavesListing listing) {
    source.listing = std::move(listing);
    controller.FormShow();
  }

  // Gives the captions of the enabled buttons in the order of kSavesButtons, so expected lists
  // must keep that order as well. Each name there needs a control in kSavesForm, since its caption
  // is looked up from the description.
  std::vector<std::string> Enabled() const {
    std::vector<std::string> on;
    for (std::string_view button : kSavesButtons) {
      if (view.Enabled(button)) on.emplace_back(FindControl(kSavesForm, button)->caption);
    }
    return on;
  }

  // The view and the source come before the controller that is built over them, so they exist when
  // it is constructed and are still there when it is destroyed.
  FakeSavesFormView view;
  FakeSavesSource source;
  TSavesFormController controller{view, source, FakeStick()};
};

// How a refused drive is reached, as each system grants it.
#ifdef _WIN32
constexpr std::string_view kAccessHelp = "run Kallowen as administrator";
#else
constexpr std::string_view kAccessHelp = "choose it again and give the system your password, or run as root";
#endif

// What a sound unit offers with a game or save selected. "Repair…" is absent on purpose: it comes
// on only for lost clusters, which have their own test.
const std::vector<std::string> kAllButtons{"Open image…", "New image…", "Import…", "Export…", "Copy to…", "Delete", "Format…", "Close"};
// The same with nothing selected: "Copy to…" goes off together with "Delete", while "Export…"
// stays and then means the whole unit.
const std::vector<std::string> kWithoutDelete{"Open image…", "New image…", "Import…", "Export…", "Format…", "Close"};

// The whole path of a listing: read once, put into tree rows of name, size and date, summed up in
// the line, and turned into the set of enabled buttons, which then follows the selection without
// another read.
TEST_F(SavesForm, AUnitListsGamesAndSavesByTheirNamesElseTheirFolders) {
  Show(TwoGames());
  EXPECT_EQ(source.calls, std::vector<std::string>{"list /dev/sdx"});
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career", "  0f0e0d0c0b0a", "41560017"}));
  EXPECT_EQ(view.tree[0].cells, (std::vector<std::string>{"Racing Game", "96.0 KiB", "2026-03-09 14:05"}));
  EXPECT_EQ(view.tree[0].children[1].cells, (std::vector<std::string>{"0f0e0d0c0b0a", "16.0 KiB", ""}));
  EXPECT_EQ(view.tree[1].cells, (std::vector<std::string>{"41560017", "16.0 KiB", "2025-12-31 23:59"}));
  EXPECT_EQ(view.Caption(kSavesLine), "3,840 blocks free (60.0 MiB), the check finds the volume consistent");
  EXPECT_EQ(Enabled(), kWithoutDelete);

  // A TreePlace is the game's index and the save's index below it, so {0, 1} is the save
  // 0f0e0d0c0b0a. A save index of -1 stands for the game itself, as later tests use it.
  view.Select(TreePlace{0, 1});
  EXPECT_EQ(Enabled(), kAllButtons);
  view.Select(std::nullopt);
  EXPECT_EQ(Enabled(), kWithoutDelete);
  EXPECT_EQ(view.unexpected, 0);
}

TEST_F(SavesForm, PicturesReachTheTreeDecodedAndADamagedOneAsNone) {
  SavesListing listing = TwoGames();
  listing.games[0].picture = CheckeredFlagPicture(128);
  listing.games[0].saves[0].picture = DiscPicture(64, {30, 80, 220}, {250, 210, 40});
  std::vector<std::uint8_t> cut = DiscPicture(64, {30, 80, 220}, {250, 210, 40});
  // Half the bytes are gone, so the picture can no longer be decoded in full. It must come out as
  // no picture at all, not as a half-filled one, and must not disturb its neighbours.
  cut.resize(cut.size() / 2);
  listing.games[0].saves[1].picture = cut;
  Show(listing);
  const RgbaImage& flag = view.tree[0].picture;
  ASSERT_EQ(flag.width, 128u);
  ASSERT_EQ(flag.height, 128u);
  EXPECT_GT(flag.rgba[0], 200);                // a white square at the top left
  // Four bytes a pixel, rows of 128: x = 40 in row 0 starts at byte (40 + 0) * 4 = 160, the red
  // value. The first check reads the red value of the pixel at byte 0.
  EXPECT_LT(flag.rgba[(40 + 0 * 128) * 4], 50);  // a black one beside it
  EXPECT_EQ(view.tree[0].children[0].picture.width, 64u);
  EXPECT_TRUE(view.tree[0].children[1].picture.Empty());  // the view shows its placeholder
  // A game that brings no picture ends the same way as one whose picture is damaged.
  EXPECT_TRUE(view.tree[1].picture.Empty());
}

// Blocks are whole units of 16384 bytes with the remainder dropped, while the bytes beside them
// are rounded to one decimal. So 16383 bytes give 0 blocks yet read 16.0 KiB, and 1204 * 16384 +
// 100 still gives 1,204. The ull suffix matters for the last case: 16,384,000,000 does not fit a
// 32-bit int.
TEST(SavesTexts, FreeSpaceInTheDashboardsBlocksBesideTheBytes) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } kCases[] = {
      {0, "0 blocks free (0 B)"},
      {16383, "0 blocks free (16.0 KiB)"},  // a block not whole is not free
      {16384, "1 block free (16.0 KiB)"},
      {1204 * 16384 + 100, "1,204 blocks free (18.8 MiB)"},
      {999ull * 16384, "999 blocks free (15.6 MiB)"},
      {1'000'000ull * 16384, "1,000,000 blocks free (15.3 GiB)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FreeSpaceText(c.bytes), c.text) << c.bytes;
}

// A drive's title is letter, name and model, leaving out what is missing; an image file has its
// file name alone. Where the name is the letter already, as "f:" on Windows, it is not written
// twice. The last case checks that a control byte in the model is shown as the text \x1b and never
// reaches the title raw.
TEST(SavesTexts, TheTitleNamesTheMediumAsTheDriveListDoes) {
  const struct {
    std::optional<SavesTarget> target;
    const char* title;
  } kCases[] = {
      {std::nullopt, "Saves"},
      {SavesTarget{"/home/me/mu.img", "mu.img", "", 0, false}, "Saves — mu.img"},
      {SavesTarget{"/dev/sdb", "sdb", "Cruzer Blade", 0, true, 'f'}, "Saves — f: sdb Cruzer Blade"},
      {SavesTarget{"/dev/sdb", "sdb", "", 0, true, 'f'}, "Saves — f: sdb"},
      // Windows names a drive by its letter.
      {SavesTarget{"\\\\.\\f:", "f:", "SANDISK", 0, true, 'f'}, "Saves — f: SANDISK"},
      {SavesTarget{"/dev/sdb", "sdb", "Bad\x1b[2J", 0, true, 'f'}, "Saves — f: sdb Bad\\x1b[2J"},
  };
  for (const auto& c : kCases) EXPECT_EQ(SavesTitle(c.target), c.title);
}

TEST_F(SavesForm, TheTitleFollowsWhatIsOpen) {
  // A form opened without a target has the bare title. The image path need not exist, as the fake
  // source answers for it: the title follows the chosen target, whether or not a unit was found on
  // it.
  FakeSavesFormView bare;
  TSavesFormController nothing(bare, source, std::nullopt);
  nothing.FormShow();
  EXPECT_EQ(bare.title, "Saves");
  bare.images.push_back("/nonexistent/mu.img");
  nothing.Button1Click();
  EXPECT_EQ(bare.title, "Saves — mu.img");
  Show(TwoGames());
  EXPECT_EQ(view.title, "Saves — sdx Cruzer Blade");  // a drive the list gave no letter
}

// The clicks build on one another and cannot be reordered: the first click on a column sorts
// ascending, a second on the same column turns it round, and another column starts ascending
// again. Saves are sorted within their game and never leave it.
TEST_F(SavesForm, HeaderClicksSortGamesAmongGamesAndSavesUnderTheirGame) {
  SavesListing listing = ThreeGames();
  // Compared byte by byte, 'a' (97) would come after 'R' (82) and 'S' (83), which would put this
  // game last when ascending instead of first.
  listing.games[2].name = "arcade";  // lower case sorts among the others by its letters
  Show(listing);
  view.Select(TreePlace{0, 0});  // Career
  const struct {
    int column;
    std::vector<std::string> lines;
    bool descending;
  } kClicks[] = {
      {kNameColumn,
       {"arcade", "Racing Game", "  Career", "  Time Trial", "Space Marine Saga", "  Legendary, Level 7"},
       false},
      {kNameColumn,
       {"Space Marine Saga", "  Legendary, Level 7", "Racing Game", "  Time Trial", "  Career", "arcade"},
       true},
      {kSizeColumn,
       {"arcade", "Space Marine Saga", "  Legendary, Level 7", "Racing Game", "  Time Trial", "  Career"},
       false},
      {kDateColumn,
       {"arcade", "Space Marine Saga", "  Legendary, Level 7", "Racing Game", "  Time Trial", "  Career"},
       false},
      {kDateColumn,
       {"Racing Game", "  Career", "  Time Trial", "Space Marine Saga", "  Legendary, Level 7", "arcade"},
       true},
  };
  for (const auto& click : kClicks) {
    SCOPED_TRACE(click.column);
    controller.TreeView1ColumnClick(click.column);
    // The lines are compared as a whole, so a save that slipped under the wrong game shows up as
    // well as a wrong order.
    EXPECT_EQ(view.Lines(), click.lines);
    EXPECT_EQ(view.sortShown, std::pair(click.column, click.descending));
    // The selection stays on the save it was on, and what it names goes with it.
    EXPECT_EQ(view.SelectedLines(), std::vector<std::string>{"  Career"});
    // The selection still counts for the buttons after each sort: losing it would switch off "Copy
    // to…" and "Delete".
    EXPECT_EQ(Enabled(), kAllButtons);
  }
  view.exports.push_back("/tmp/x.zip");
  controller.Button3Click();
  // The source is told title id and save folder, not a row number, so sorting cannot make an
  // export take the wrong save.
  EXPECT_EQ(source.calls.back(), "export 4d530004/a1b2c3d4e5f6 /tmp/x.zip");

  // The unit read again keeps the order chosen.
  view.imports.push_back("/tmp/pack.zip");
  // An import ends with a new read of the unit, which rebuilds the tree. The column and direction
  // must survive that, here the date descending from the last click.
  controller.Button2Click();
  EXPECT_EQ(view.Lines().front(), "Racing Game");
  EXPECT_EQ(view.sortShown, std::pair(kDateColumn, true));
  EXPECT_EQ(view.unexpected, 0);
}

TEST_F(SavesForm, NamesFromTheMediumAreShownEscaped) {
  SavesListing listing = TwoGames();
  // The byte 0x1b starts terminal control sequences. It must arrive in the tree as four plain
  // characters, a backslash and x1b, with the rest of the name untouched.
  listing.games[0].name = "Bad\x1b[2Jname";
  Show(listing);
  EXPECT_EQ(view.Lines().front(), "Bad\\x1b[2Jname");
}

// The four states a read can end in. Without a volume, or with a damaged one, the medium itself
// answers, so "Format…" is offered; where it was refused or could not be read, only other images
// and "Close" remain.
TEST_F(SavesForm, WhatTheLineSaysForEachMedium) {
  SavesListing damaged = TwoGames();
  damaged.consistent = false;
  // Neither lostOnly nor crossLinks is set here, which gives the general wording with a count.
  // Those two have wordings of their own, tested further down.
  damaged.problems = 3;
  SavesListing refused;
  refused.outcome = Outcome::Failure(Status::NotAuthorized, "/dev/sdx");
  SavesListing unreadable;
  // Error 5 is EIO; the sentence carries the system's text for it in brackets.
  unreadable.outcome = Outcome::Failure(Status::ReadFailed, "/dev/sdx", 5);
  const struct {
    const char* what;
    SavesListing listing;
    std::string line;
    std::vector<std::string> enabled;
  } kCases[] = {
      {"no volume", SavesListing{}, "No memory unit on sdx Cruzer Blade — Format… makes one",
       {"Open image…", "New image…", "Format…", "Close"}},
      // A damaged unit refuses changes: Import and Delete are not offered, copying off it is.
      {"damaged", damaged, "Damaged: 3 problems (kallowen-cli check lists them); copy off what you can, then Format…",
       {"Open image…", "New image…", "Export…", "Format…", "Close"}},
      {"refused", refused, "No access to sdx — " + std::string(kAccessHelp), {"Open image…", "New image…", "Close"}},
      {"unreadable", unreadable, "'sdx' could not be read (Input/output error).", {"Open image…", "New image…", "Close"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeSavesFormView fresh;
    FakeSavesSource unit;
    unit.listing = c.listing;
    TSavesFormController form(fresh, unit, FakeStick());
    form.FormShow();
    // Rows may appear only where there is a volume. A damaged one may still show its games, since
    // they can be copied off.
    EXPECT_TRUE(fresh.tree.empty() || c.listing.hasVolume);
    EXPECT_EQ(fresh.Caption(kSavesLine), c.line);
    std::vector<std::string> on;
    for (std::string_view button : kSavesButtons) {
      if (fresh.Enabled(button)) on.emplace_back(FindControl(kSavesForm, button)->caption);
    }
    EXPECT_EQ(on, c.enabled);
  }
}

TEST_F(SavesForm, WithoutADriveOnlyAnImageCanBeOpened) {
  // A second form over the fixture's view and source. The fixture's own controller is never shown
  // in this test, so the call log starts empty and holds what this form does.
  TSavesFormController form(view, source, std::nullopt);
  view.controller = &form;
  form.FormShow();
  EXPECT_TRUE(source.calls.empty());
  EXPECT_EQ(view.Caption(kSavesLine), NothingOpenLine());
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Open image…", "New image…", "Close"}));

  view.images.push_back(std::nullopt);  // cancelled: nothing happens
  form.Button1Click();
  EXPECT_TRUE(source.calls.empty());

  source.listing = TwoGames();
  view.images.push_back("/tmp/unit.img");
  form.Button1Click();
  EXPECT_EQ(source.calls, std::vector<std::string>{"list /tmp/unit.img"});
  ASSERT_TRUE(form.Target().has_value());
  // An image becomes a target named by its last path element and not marked as a drive, which
  // later decides how questions and refusals are worded.
  EXPECT_FALSE(form.Target()->isDrive);
  EXPECT_EQ(form.Target()->name, "unit.img");
  // Two games and the two saves of the first.
  EXPECT_EQ(view.Lines().size(), 4u);
}

// An import is three calls: the read at the start, the import, and a read afterwards, because the
// tree must show what the unit holds now. A cancelled dialog leaves it at the first.
TEST_F(SavesForm, ImportAsksForASourceImportsWithProgressAndReadsTheUnitAgain) {
  Show(TwoGames());
  view.imports.push_back(std::nullopt);
  controller.Button2Click();
  EXPECT_EQ(source.calls.size(), 1u);  // cancelled

  view.imports.push_back("/saves/pack.zip");
  controller.Button2Click();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"list /dev/sdx", "import /saves/pack.zip", "list /dev/sdx"}));
  // The fakes report a job in four quarters; the format test counts on the same four lines.
  EXPECT_EQ(view.progressLines,
            (std::vector<std::string>{"Importing… 25 %", "Importing… 50 %", "Importing… 75 %", "Importing… 100 %"}));
  EXPECT_TRUE(view.failures.empty());
  // Nothing is queued in source.next, so the import succeeds without having added a save. The line
  // must say so, followed by the free space and the check's verdict.
  EXPECT_EQ(view.Caption(kSavesLine),
            "Nothing imported: the unit has every save the archive holds. 3,840 blocks free (60.0 MiB), the check finds it "
            "consistent");
}

// One queued refusal makes the first import stop with a question; the second import finds the
// queue empty and succeeds. Yes and No each pick one of the two folders, so No is an answer here
// and not a cancel.
TEST_F(SavesForm, ASaveTwiceInTheArchiveAsksWhichCopy) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    FakeSavesFormView fresh;
    FakeSavesSource unit;
    unit.listing = TwoGames();
    SavesResult twice = MakeSavesResult(Outcome::Success(), SavesRefusal::TwiceInArchive, false,
                                        "PAL/UDATA/4d530004/S1/d.bin");
    twice.clashOther = "4d530004/S1/d.bin";
    // Order matters: the first folder is the one Yes takes, the second the one No takes.
    twice.clashFolders = {"PAL/UDATA", ""};
    unit.next.push_back(std::move(twice));
    TSavesFormController form(fresh, unit, FakeStick());
    form.FormShow();
    fresh.answers.push_back(yes);
    form.Dropped({"/saves/pack.zip"});

    ASSERT_EQ(fresh.questions.size(), 1u);
    EXPECT_EQ(fresh.questions[0],
              "The archive holds PAL/UDATA/4d530004/S1/d.bin and 4d530004/S1/d.bin with different contents. Take the "
              "saves in PAL/UDATA? No takes those in the archive's top.");
    // The second import names the folder chosen, with "." for the archive's top. The unit is read
    // again once, after the whole exchange and not between the two imports.
    EXPECT_EQ(unit.calls, (std::vector<std::string>{"list /dev/sdx", "import /saves/pack.zip",
                                                    yes ? "import /saves/pack.zip from PAL/UDATA"
                                                        : "import /saves/pack.zip from .",
                                                    "list /dev/sdx"}));
    EXPECT_TRUE(fresh.failures.empty());
  }
}

// Unlike a save twice in the archive, this clash is between the archive and the unit. Both answers
// run the import again with a decision for the save: replace it, or keep the unit's and take the
// rest.
TEST_F(SavesForm, AClashAsksWhetherToReplace) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    FakeSavesFormView fresh;
    FakeSavesSource unit;
    unit.listing = TwoGames();
    SavesResult clash = MakeSavesResult(Outcome::Success(), SavesRefusal::Clash, false, "4d530004/a1b2c3d4e5f6");
    clash.clashes = {{"4d530004", "a1b2c3d4e5f6"}};  // the save in the way, as the engine names it
    unit.next.push_back(std::move(clash));
    TSavesFormController form(fresh, unit, FakeStick());
    form.FormShow();
    fresh.answers.push_back(yes);
    form.Dropped({"/saves/pack.zip", "/saves/other.zip"});  // a drop imports the first

    ASSERT_EQ(fresh.questions.size(), 1u);
    // Name, size and date are those of the listing on show: 65536 bytes give 64.0 KiB. The clash
    // itself carries only the two ids, so the form has to find the save by them.
    EXPECT_EQ(fresh.questions[0],
              "Racing Game: \"Career\" is on the unit already (64.0 KiB, 2026-03-09 14:05). Replace it with the "
              "archive's? No keeps the unit's.");
    std::vector<std::string> calls{"list /dev/sdx", "import /saves/pack.zip"};
    calls.insert(calls.end(), {yes ? "import /saves/pack.zip replace 4d530004/a1b2c3d4e5f6"
                                   : "import /saves/pack.zip keep 4d530004/a1b2c3d4e5f6",
                               "list /dev/sdx"});
    EXPECT_EQ(unit.calls, calls);
    EXPECT_TRUE(fresh.failures.empty());
    EXPECT_EQ(fresh.Caption(kSavesLine),
              std::string(yes ? "Nothing imported: the unit has every save the archive holds"
                              : "Nothing imported: the unit keeps its own saves") +
                  ". 3,840 blocks free (60.0 MiB), the check finds it consistent");
  }
}

// Each failure in one sentence: what failed, why, and what was changed.
TEST(SavesFailure, SaysWhatFailedAndWhatWasChanged) {
  // The last argument of MakeSavesResult says whether the medium was changed, and the sentence's
  // ending depends on it and on the work. True gives "Part of it was done" for an import but
  // "holds no usable volume" for a format. An export writes elsewhere, so it speaks of the unit
  // alone.
  const struct {
    SavesWork work;
    SavesResult result;
    const char* sentence;
  } kCases[] = {
      {SavesWork::Importing, MakeSavesResult(Outcome::Success(), SavesRefusal::VolumeFull, false),
       "The import failed: the unit has too little free space. Nothing was changed."},
      {SavesWork::Importing, MakeSavesResult(Outcome::Success(), SavesRefusal::UnsafePath, false),
       "The import failed: the archive holds a path that leads outside it. Nothing was changed."},
      {SavesWork::Importing, MakeSavesResult(Outcome::Failure(Status::WriteFailed, "/dev/sdx", 28), SavesRefusal::None, true),
       "The import failed: '/dev/sdx' could not be written (No space left on device). "
       "Part of it was done: the list shows what the unit holds now."},
      {SavesWork::Exporting, MakeSavesResult(Outcome::Failure(Status::OpenFailed, "/ro/out.zip", 13), SavesRefusal::None, false),
       "The export failed: '/ro/out.zip' could not be opened (Permission denied). Nothing on the unit was changed."},
      {SavesWork::Deleting, MakeSavesResult(Outcome::Success(), SavesRefusal::NotFound, false),
       "The delete failed: it is no longer on the unit. Nothing was changed."},
      {SavesWork::Formatting, MakeSavesResult(Outcome::Failure(Status::DeviceBusy, "/dev/sdx"), SavesRefusal::None, false),
       "The format failed: '/dev/sdx' is in use (mounted, or opened by another program). Nothing was changed."},
      {SavesWork::Formatting, MakeSavesResult(Outcome::Failure(Status::SystemDisk, "/dev/vda"), SavesRefusal::None, false),
       "The format failed: '/dev/vda' is on the disk this system runs from: Kallowen does not write to it. Nothing was "
       "changed."},
      {SavesWork::Importing, MakeSavesResult(Outcome::Failure(Status::NoSuchPartition, "part.img"), SavesRefusal::None, false),
       "The import failed: 'part.img' is a console disk without the partition its saves are on (E:): a dump of part of "
       "a disk, or a disk laid out another way. Nothing was changed."},
      {SavesWork::Importing, MakeSavesResult(Outcome::Failure(Status::DiskLocked, "/dev/sdx", 5), SavesRefusal::None, false),
       "The import failed: '/dev/sdx' is a locked console disk: taken out of its console, it answers no read until it "
       "is unlocked (Input/output error). Nothing was changed."},
      {SavesWork::Formatting, MakeSavesResult(Outcome::Failure(Status::WriteFailed, "/dev/sdx", 5), SavesRefusal::None, true),
       "The format failed: '/dev/sdx' could not be written (Input/output error). "
       "The medium was partly written and holds no usable volume."},
  };
  for (const auto& c : kCases) EXPECT_EQ(FailureSentence(c.work, c.result), c.sentence);
}

// The unit is read again even after a refusal that changed nothing, so the tree never depends on
// what the failed work claims. A damaged archive leaves no choice, hence no question.
TEST_F(SavesForm, AFailedImportIsShownAndTheUnitReadAgain) {
  Show(TwoGames());
  source.next.push_back(MakeSavesResult(Outcome::Success(), SavesRefusal::BadArchive));
  view.imports.push_back("/saves/broken.zip");
  controller.Button2Click();
  EXPECT_EQ(view.failures,
            std::vector<std::string>{"The import failed: the archive is damaged or not a ZIP. Nothing was changed."});
  EXPECT_TRUE(view.questions.empty());
  EXPECT_EQ(source.calls.back(), "list /dev/sdx");
}

// Each character Windows forbids in file names, each control character and each byte that is not
// valid UTF-8 becomes one underscore: the stray FC DF at the end of the fifth name turns into two.
// Dots and spaces at the end are cut off, which leaves nothing of "..".
TEST(SavesExportName, WhatAFileNameCannotHoldIsReplaced) {
  const struct {
    const char* name;
    const char* fileName;
  } kCases[] = {
      {"Metal Arms", "Metal Arms"},
      {"Halo: Combat Evolved", "Halo_ Combat Evolved"},
      {"a<b>c\"d/e\\f|g?h*i", "a_b_c_d_e_f_g_h_i"},
      {"Tab\there\x7f", "Tab_here_"},
      {"Caf\xC3\xA9 \xE2\x80\x94 Gr\xFC\xDF", "Caf\xC3\xA9 \xE2\x80\x94 Gr__"},  // UTF-8 stays, stray bytes go
      {"Ends with dots... ", "Ends with dots"},
      {"..", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(FileNameFrom(c.name), c.fileName) << c.name;

  GameInfo dots{"4d530004", "...", 0, {}, {}, {}};
  SaveInfo hack{"a1b2c3d4e5f6", "Hack/2", 0, {}, {}};
  // Cutting the dots off "..." leaves no name, so the title id steps in, while "Hack/2" keeps its
  // place as Hack_2. A name left blank would give a file called " - Hack_2.zip".
  EXPECT_EQ(ExportFileName(&dots, &hack), "4d530004 - Hack_2.zip");  // nothing left of the name: the id
}

// The selection decides three things at once: the suggested file name, the ids given to the source
// and the wording of the line. No selection means the whole unit, which the call log shows as two
// spaces with no id between them.
TEST_F(SavesForm, ExportTakesTheSelectionOrTheWholeUnit) {
  Show(TwoGames());
  const struct {
    std::optional<TreePlace> place;
    const char* suggested;
    const char* call;
    const char* line;
  } kCases[] = {
      {std::nullopt, "saves.zip", "export  /out/all.zip",
       "Exported Racing Game with its 2 saves and 41560017 to all.zip"},
      {TreePlace{1, -1}, "41560017.zip", "export 41560017 /out/all.zip",
       "Exported 41560017 to all.zip"},  // known by its id only
      {TreePlace{0, 0}, "Racing Game - Career.zip", "export 4d530004/a1b2c3d4e5f6 /out/all.zip",
       "Exported \"Career\" of Racing Game to all.zip"},
      {TreePlace{0, 1}, "Racing Game - 0f0e0d0c0b0a.zip", "export 4d530004/0f0e0d0c0b0a /out/all.zip",
       "Exported \"0f0e0d0c0b0a\" of Racing Game to all.zip"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suggested);
    view.Select(c.place);
    view.exports.push_back("/out/all.zip");
    // Cleared for every case so the comparison below proves that an export makes one call. It does
    // not change the unit, so a new read would only cost time and drop the selection.
    source.calls.clear();
    controller.Button3Click();
    EXPECT_EQ(view.suggestedExports.back(), c.suggested);
    EXPECT_EQ(source.calls, std::vector<std::string>{c.call});  // the unit is not read again
    EXPECT_EQ(view.Caption(kSavesLine), c.line);
  }
  source.calls.clear();
  view.exports.push_back(std::nullopt);
  controller.Button3Click();
  // A cancelled file dialog must end the work before the source hears of it.
  EXPECT_TRUE(source.calls.empty());

  // Error 28 is ENOSPC, on the disk that receives the archive. The sentence must still make clear
  // that the unit was left alone.
  source.next.push_back(MakeSavesResult(Outcome::Failure(Status::WriteFailed, "/out/all.zip", 28)));
  view.exports.push_back("/out/all.zip");
  controller.Button3Click();
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_NE(view.failures[0].find("Nothing on the unit was changed."), std::string::npos);
  EXPECT_EQ(view.unexpected, 0);
}

// Each case runs with Yes and with No, some by the button and some by the Delete key, since both
// ways must ask the same question. The question gives the game's name and, in brackets, its id; a
// game without a name shows the id twice.
TEST_F(SavesForm, DeleteNamesWhatGoesAndAsksFirst) {
  const struct {
    TreePlace place;
    bool byKey;
    const char* question;
    const char* call;
  } kCases[] = {
      {{0, -1}, false, "Delete the game \"Racing Game\" (4d530004) with its 2 saves from the unit?", "delete 4d530004"},
      {{1, -1}, true, "Delete the game \"41560017\" (41560017) with its 0 saves from the unit?", "delete 41560017"},
      {{0, 0}, true, "Delete the save \"Career\" of \"Racing Game\" from the unit?", "delete 4d530004/a1b2c3d4e5f6"},
  };
  for (const auto& c : kCases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.call) + (yes ? " yes" : " no"));
      FakeSavesFormView fresh;
      FakeSavesSource unit;
      unit.listing = TwoGames();
      TSavesFormController form(fresh, unit, FakeStick());
      // Needed for Select below, which works through the view.
      fresh.controller = &form;
      form.FormShow();
      fresh.Select(c.place);
      fresh.answers.push_back(yes);
      if (c.byKey) {
        form.DeleteKey();
      } else {
        form.Button4Click();
      }
      EXPECT_EQ(fresh.questions, std::vector<std::string>{c.question});
      std::vector<std::string> calls{"list /dev/sdx"};
      // Yes adds the delete and a new read; No must leave the log at the first read.
      if (yes) calls.insert(calls.end(), {c.call, "list /dev/sdx"});
      EXPECT_EQ(unit.calls, calls);
    }
  }
}

// The key is not tied to a button that could be disabled, so the form itself has to check for a
// selection.
TEST_F(SavesForm, DeleteKeyWithNothingSelectedAsksNothing) {
  Show(TwoGames());
  controller.DeleteKey();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_EQ(source.calls.size(), 1u);
}

TEST_F(SavesForm, FormatNamesTheDeviceAndAsksFirst) {
  // An image is called a file and has no model in its brackets, and the loss is "in it" rather
  // than "on it". The size comes from the target, 8 * kMiB reading 8.0 MiB, because there is no
  // volume yet that could give one.
  const SavesTarget image{"/tmp/unit.img", "unit.img", "", 8 * kMiB, false};
  const struct {
    SavesTarget target;
    const char* question;
  } kCases[] = {
      {FakeStick(), "Format sdx (Cruzer Blade, 64.0 MiB) as a memory unit? Everything on it is lost."},
      {image, "Format the image file unit.img (8.0 MiB) as a memory unit? Everything in it is lost."},
  };
  for (const auto& c : kCases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(c.target.name + (yes ? " yes" : " no"));
      FakeSavesFormView fresh;
      // Formatting must be possible on a medium without a volume, as that is how a unit is first
      // made.
      FakeSavesSource unit;  // no volume on it yet
      TSavesFormController form(fresh, unit, c.target);
      form.FormShow();
      fresh.answers.push_back(yes);
      form.Button5Click();
      EXPECT_EQ(fresh.questions, std::vector<std::string>{c.question});
      std::vector<std::string> calls{"list " + c.target.path};
      if (yes) calls.insert(calls.end(), {"format " + c.target.path, "list " + c.target.path});
      EXPECT_EQ(unit.calls, calls);
      // Four progress lines when the format ran, none when it was declined: work must not begin
      // before the answer.
      EXPECT_EQ(fresh.progressLines.size(), yes ? 4u : 0u);
    }
  }
}

TEST_F(SavesForm, WhileWorkRunsNothingCanBeStartedAndTheWindowStaysOpen) {
  Show(TwoGames());
  view.Select(TreePlace{0, -1});
  // From here on the view keeps each job in held instead of running it, and RunHeld lets it go.
  // That freezes the form in the middle of its work, which otherwise would be over before
  // Button2Click returns.
  view.holdWork = true;
  view.imports.push_back("/saves/pack.zip");
  controller.Button2Click();
  ASSERT_EQ(view.held.size(), 1u);
  EXPECT_TRUE(controller.Busy());
  EXPECT_TRUE(Enabled().empty());
  EXPECT_EQ(view.Caption(kSavesLine), "Importing…");
  EXPECT_FALSE(controller.CanClose());
  EXPECT_FALSE(controller.AcceptsDrop());

  // With the buttons disabled, a click, a key or a drop may still arrive from the window, so the
  // handlers are called directly. Each must do nothing while work runs.
  controller.Button6Click();
  controller.DeleteKey();
  controller.Dropped({"/saves/more.zip"});
  for (const char* handler : {"Button1Click", "Button2Click", "Button3Click", "Button4Click", "Button5Click"}) {
    // True means that the form knows the handler, not that it did something; the checks below show
    // that no job, question or close came of it.
    EXPECT_TRUE(controller.Invoke(handler));
  }
  EXPECT_EQ(view.closes, 0);
  EXPECT_TRUE(view.questions.empty());
  EXPECT_EQ(view.held.size(), 1u);

  view.RunHeld();  // the import ends; the unit is read again
  // The end of the import starts the read of the unit, and that is held as well. The form has to
  // stay busy between the two, or a click could slip in while the tree is out of date.
  ASSERT_EQ(view.held.size(), 1u);
  EXPECT_EQ(view.Caption(kSavesLine), "Reading…");
  EXPECT_TRUE(Enabled().empty());
  view.RunHeld();
  // The game selected before the import is no longer selected: a new read, unlike a sort, drops
  // the selection, so "Delete" and "Copy to…" are off.
  EXPECT_EQ(Enabled(), kWithoutDelete);
  EXPECT_TRUE(controller.CanClose());
  controller.Button6Click();
  EXPECT_EQ(view.closes, 1);
}

// A drop needs a unit to go onto. Dropped checks this itself and does not rely on AcceptsDrop
// having been asked; the one call is the first read.
TEST_F(SavesForm, ADropWhereThereIsNoUnitImportsNothing) {
  Show(SavesListing{});
  EXPECT_FALSE(controller.AcceptsDrop());
  controller.Dropped({"/saves/pack.zip"});
  EXPECT_EQ(source.calls.size(), 1u);
}

// The description ties controls to handlers by name as plain text, so a misspelt name would build
// and leave a button dead. Every name is tried on a form of its own that has not been shown, so a
// handler must also cope with nothing having been read.
TEST(SavesFormHandlers, EveryHandlerTheDescriptionNamesIsThere) {
  std::vector<std::string_view> handlers{kSavesForm.showHandler, kSavesForm.closeHandler};
  for (const ControlDef& control : kSavesForm.controls) {
    if (!control.handler.empty()) handlers.push_back(control.handler);
  }
  for (std::string_view handler : handlers) {
    FakeSavesFormView view;  // every dialog cancelled, every question answered No
    FakeSavesSource source;
    TSavesFormController form(view, source, FakeStick());
    EXPECT_TRUE(form.Invoke(handler)) << handler;
  }
}

TEST(Form1Saves, TheMenuOpensTheSavesWindowForTheDriveTheListShows) {
  FixedDrives drives;
  // The number after the drives is the index of the one chosen: 1 starts on /nonexistent/g.
  // Choose(0) then moves to /nonexistent/f, and the saves window must be opened for whichever is
  // current at that moment.
  drives.list = {{MakeDrive('f', "/nonexistent/f"), MakeDrive('g', "/nonexistent/g")}, 1};
  FakeForm1View view;
  TForm1Controller form(view, drives, SystemAccess());
  view.controller = &form;
  form.Showing();
  EXPECT_TRUE(form.Invoke("Saves1Click"));
  view.Choose(0);
  form.Saves1Click();
  EXPECT_EQ(view.savesFormDrives, (std::vector<std::string>{"/nonexistent/g", "/nonexistent/f"}));

  // Without a drive the menu still opens the window, since an image file can be opened there.
  FixedDrives none;
  FakeForm1View empty;
  TForm1Controller bare(empty, none, SystemAccess());
  bare.Showing();
  bare.Saves1Click();
  EXPECT_EQ(empty.savesFormDrives, std::vector<std::string>{""});
}

// --- The drive list ------------------------------------------------------------

// Drives backed by files: c: a fixed disk that holds a unit all the same (a
// loop device, a card in a built-in reader), d: a fixed disk without one, e: a
// stick without one, f: and h: sticks with a unit, g: a stick that cannot be
// read (pulled out, or no rights to it).
class SavesDriveList : public ::testing::Test {
 protected:
  // Files that begin with the letters FATX pass for units, those with four zero bytes do not, and
  // g.img is given a path but no file. Whether a drive holds a unit is found from these files,
  // while the games shown come from the fake source, the same for every drive.
  SavesDriveList() {
    const std::vector<std::uint8_t> fatx{'F', 'A', 'T', 'X'};
    fixed = Drive('c', kallowen::testing::MakeStickFile(dir, "c.img", fatx), false);
    bare = Drive('d', kallowen::testing::MakeStickFile(dir, "d.img", {0, 0, 0, 0}), false);
    plain = Drive('e', kallowen::testing::MakeStickFile(dir, "e.img", {0, 0, 0, 0}));
    unit = Drive('f', kallowen::testing::MakeStickFile(dir, "f.img", fatx));
    gone = Drive('g', dir.File("g.img"));
    other = Drive('h', kallowen::testing::MakeStickFile(dir, "h.img", fatx));
    drives.list = {{fixed, bare, plain, unit, gone, other}, 0};
    source.listing = TwoGames();
  }

  // Inside this class the name Drive means this function and hides the type, which is why the type
  // is written kallowen::Drive throughout. The text has the form of a drive list entry, such as
  // "f: sdf  1.0 MiB  Cruzer Blade".
  static kallowen::Drive Drive(char letter, const std::string& path, bool removable = true) {
    kallowen::Drive drive = MakeDrive(letter, path, std::string("sd") + letter);
    drive.model = "Cruzer Blade";
    drive.text = std::string(1, letter) + ": sd" + letter + "  1.0 MiB  Cruzer Blade";
    drive.removable = removable;
    return drive;
  }

  // The form over `drives`, opened as the main window opens it on `chosen`.
  void Show(const std::optional<kallowen::Drive>& chosen) {
    // Each call replaces the form, so the view's pointer has to be set after it and before
    // FormShow. The form goes on asking `drives`, so a test can change drives.list later and
    // report it with DrivesChanged.
    form.emplace(view, source, drives, chosen ? std::optional(DriveTarget(*chosen)) : std::nullopt);
    view.controller = &*form;
    form->FormShow();
  }

  // Declared first and therefore destroyed last: the drives' files stay in place until the form is
  // gone.
  kallowen::testing::TempDir dir;
  kallowen::Drive fixed, bare, plain, unit, gone, other;
  FixedDrives drives;
  FakeSavesFormView view;
  FakeSavesSource source;
  // Optional because the form takes the chosen drive when it is built, which a test decides only
  // in Show.
  std::optional<TSavesFormController> form;
};

TEST_F(SavesDriveList, SticksWithAUnitFirstThenFixedDisksWithOneThenTheOtherSticksNeverAnEmptyFixedDisk) {
  Show(std::nullopt);
  // f: and h: hold units, c: is a fixed disk with one, e: and g: are sticks without a readable
  // one. d: is missing: a fixed disk without a unit could be somebody's data, one "Format…" away
  // from being lost. Later tests use these positions, 0 to 4.
  EXPECT_EQ(view.drives, (std::vector<std::string>{unit.text, other.text, fixed.text, plain.text, gone.text}));
  EXPECT_EQ(view.drive, 0);
  // Looking for units is not logged as a read: one drive, the first in the list, has its games
  // listed.
  EXPECT_EQ(source.calls, std::vector<std::string>{"list " + unit.volumePath});
  EXPECT_EQ(view.title, "Saves — f: sdf Cruzer Blade");
  EXPECT_TRUE(view.Enabled(kSavesDriveList));
}

// The main window's choice of the system disk is shown, but Format… asks
// nothing there and says why before the engine would refuse it.
TEST_F(SavesDriveList, TheSystemDiskIsNeverOfferedForAFormat) {
  // Like d:, it holds no unit, so it is in the list only because the main window had chosen it.
  kallowen::Drive system = bare;
  system.systemDisk = true;
  drives.list = {{system, unit}, 0};
  source.listing = SavesListing{};
  Show(system);
  ASSERT_EQ(source.calls, std::vector<std::string>{"list " + system.volumePath});
  // The count is taken before the click so that the check proves "Format…" itself asked nothing.
  const std::size_t asked = view.questions.size();
  form->Button5Click();
  EXPECT_EQ(view.questions.size(), asked);
  EXPECT_EQ(view.failures,
            std::vector<std::string>{"d: sdd Cruzer Blade is the disk this system runs from: Kallowen does not write to it."});
  // No format call and no new read: the form stops before it turns to the source.
  EXPECT_EQ(source.calls, std::vector<std::string>{"list " + system.volumePath});
}

TEST_F(SavesDriveList, OpensOnTheMainWindowsDriveElseTheFirstWithAUnitElseTheFirst) {
  // Three rules in order: the main window's drive if it is still there, else the first entry that
  // holds a unit, sticks before fixed disks, else nothing if the list is empty. The fixed disk
  // without a unit shows the exception: listed when chosen in the main window, left out otherwise.
  const struct {
    const char* what;
    std::vector<kallowen::Drive> present;
    std::optional<kallowen::Drive> chosen;
    std::optional<kallowen::Drive> opened;  // none: nothing
  } kCases[] = {
      {"the main window's stick, though another holds a unit", {fixed, plain, unit}, plain, plain},
      {"the main window's fixed disk with a unit", {fixed, plain, unit}, fixed, fixed},
      {"the main window's fixed disk without a unit: listed all the same", {bare, plain, unit}, bare, bare},
      {"the main window's drive gone since", {plain, unit}, other, unit},
      {"no stick holds a unit, a fixed disk does", {fixed, plain, gone}, std::nullopt, fixed},
      {"no stick holds a unit", {bare, plain, gone}, bare, bare},
      {"only a fixed disk without a unit, not the main window's", {bare}, std::nullopt, std::nullopt},
      {"no drive at all", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The fixture's view is used again for each case, so it is emptied first; Show then sets its
    // controller pointer anew.
    view = FakeSavesFormView{};
    source.calls.clear();
    drives.list = {c.present, c.present.empty() ? -1 : 0};
    Show(c.chosen);
    ASSERT_FALSE(form->Busy());
    // Nothing to open: no entry is chosen (-1) and "Format…" has no target, but an image file can
    // still be opened.
    if (!c.opened) {
      EXPECT_TRUE(source.calls.empty());
      EXPECT_EQ(view.drive, -1);
      EXPECT_EQ(view.title, "Saves");
      EXPECT_EQ(view.Caption(kSavesLine), NothingOpenLine());
      EXPECT_TRUE(view.Enabled(kOpenImageButton));
      EXPECT_FALSE(view.Enabled(kFormatButton));
      continue;
    }
    EXPECT_EQ(source.calls, std::vector<std::string>{"list " + c.opened->volumePath});
    ASSERT_GE(view.drive, 0);
    EXPECT_EQ(view.drives.at(static_cast<std::size_t>(view.drive)), c.opened->text);
    ASSERT_TRUE(form->Target().has_value());
    EXPECT_EQ(form->Target()->path, c.opened->volumePath);
  }
}

// Sticks as they come and go: the list follows, the entry shown kept and not
// read again; a stick plugged in with nothing open opens; the stick shown
// pulled out says so at once; a change while work runs waits for its end.
TEST_F(SavesDriveList, TheListFollowsSticksThatComeAndGo) {
  drives.list = {{plain, unit}, 0};
  Show(std::nullopt);
  ASSERT_EQ(form->Target()->path, unit.volumePath);
  // Cleared so that the empty log further down proves that a change in the list alone reads
  // nothing.
  source.calls.clear();

  drives.list = {{plain, unit, other}, 0};  // h: plugged in
  form->DrivesChanged();
  EXPECT_EQ(view.drives, (std::vector<std::string>{unit.text, other.text, plain.text}));
  // The entry is kept by drive and not by position. Here both are 0, since f: stays ahead of h:.
  EXPECT_EQ(view.drive, 0);
  EXPECT_TRUE(source.calls.empty()) << "the unit shown is not read again";

  drives.list = {{plain, other}, 0};  // f:, the one shown, pulled out
  form->DrivesChanged();
  EXPECT_EQ(view.drives, (std::vector<std::string>{other.text, plain.text}));
  // h: also holds a unit, yet it is not opened in place of the one pulled out: the user would find
  // another stick's saves under the pointer. The target is cleared, and with it the tree, the
  // title and the buttons.
  EXPECT_EQ(view.drive, -1);
  EXPECT_FALSE(form->Target().has_value());
  EXPECT_TRUE(view.Lines().empty());
  EXPECT_EQ(view.Caption(kSavesLine), "f: sdf Cruzer Blade was pulled out — insert it again, or choose another drive");
  EXPECT_EQ(view.title, "Saves");
  EXPECT_FALSE(view.Enabled(kImportButton));
  EXPECT_FALSE(view.Enabled(kFormatButton));
  EXPECT_TRUE(source.calls.empty());

  // Nothing open: the stick with a unit plugged in opens.
  drives.list = {{plain, unit, other}, 0};
  // With no target left, a stick with a unit that has just arrived is opened and read without
  // being asked for.
  form->DrivesChanged();
  EXPECT_EQ(source.calls, std::vector<std::string>{"list " + unit.volumePath});
  EXPECT_EQ(view.title, "Saves — f: sdf Cruzer Blade");

  // While an import runs, the list waits for it.
  view.holdWork = true;
  view.imports.push_back("/saves/pack.zip");
  form->Button2Click();
  drives.list = {{unit}, 0};
  form->DrivesChanged();
  // Still the three entries from before: the new list is held back while the import runs. Applying
  // it at once could move or close the target under the running work.
  EXPECT_EQ(view.drives.size(), 3u);
  while (!view.held.empty()) view.RunHeld();
  // Once the import and whatever followed it have run, the held-back change is applied. f: is
  // still there and stays the entry shown.
  EXPECT_EQ(view.drives, std::vector<std::string>{unit.text});
  EXPECT_EQ(view.drive, 0);
}

TEST_F(SavesDriveList, ProbingAndReadingHoldTheListAndButtonsAndTheLineSaysWhatRuns) {
  // Set before Show, because the search for units starts in FormShow and would otherwise be over
  // when it returns.
  view.holdWork = true;
  Show(std::nullopt);
  EXPECT_TRUE(form->Busy());
  // Two jobs follow each other, the search and then the read, and list and buttons stay disabled
  // through both.
  EXPECT_EQ(view.Caption(kSavesLine), LookingForUnitsLine());
  EXPECT_FALSE(view.Enabled(kSavesDriveList));
  for (std::string_view button : kSavesButtons) EXPECT_FALSE(view.Enabled(button)) << button;

  view.RunHeld();  // the probe ends; reading the unit runs
  EXPECT_EQ(view.drive, 0);
  EXPECT_FALSE(view.Enabled(kSavesDriveList));
  view.ChooseDrive(1);  // cannot be chosen while disabled: a choice arriving anyway is undone
  EXPECT_EQ(view.drive, 0);
  view.RunHeld();
  EXPECT_TRUE(view.Enabled(kSavesDriveList));
  // A single read, of the first unit: the choice made too early was undone and not saved up for
  // later.
  EXPECT_EQ(source.calls, std::vector<std::string>{"list " + unit.volumePath});
}

TEST_F(SavesDriveList, ChoosingAnotherEntryReadsItAndTheSameOneOnlyAfterAFailure) {
  Show(std::nullopt);
  ASSERT_EQ(view.Lines().size(), 4u);
  source.calls.clear();

  // Choosing the open entry again must not read it once more, as the tree is already up to date.
  view.ChooseDrive(0);  // the entry open already
  EXPECT_TRUE(source.calls.empty());

  // The fake source gives this listing for whatever is read next, so it is changed before the
  // choice.
  source.listing = SavesListing{};  // no unit on it
  view.ChooseDrive(3);
  EXPECT_EQ(source.calls, std::vector<std::string>{"list " + plain.volumePath});
  EXPECT_EQ(form->Target()->path, plain.volumePath);
  EXPECT_EQ(view.title, "Saves — e: sde Cruzer Blade");
  EXPECT_TRUE(view.Lines().empty());
  EXPECT_EQ(view.Caption(kSavesLine), "No memory unit on e: sde Cruzer Blade — Format… makes one");

  source.listing.outcome = Outcome::Failure(Status::NotAuthorized, gone.volumePath);
  // Entry 4 is g:, which is refused. Choosing it a second time is how a user tries again after
  // getting access, so here the same entry must be read twice.
  view.ChooseDrive(4);
  view.ChooseDrive(4);  // refused: chosen again, read again
  EXPECT_EQ(source.calls, (std::vector<std::string>{"list " + plain.volumePath, "list " + gone.volumePath,
                                                    "list " + gone.volumePath}));
  EXPECT_EQ(view.Caption(kSavesLine), "No access to sdg — " + std::string(kAccessHelp));
}

TEST_F(SavesDriveList, AnOpenedImageFollowsTheDrivesAndTheNextReplacesIt) {
  Show(std::nullopt);
  source.listing = SavesListing{};
  view.images.push_back(dir.File("first.img"));
  form->Button1Click();
  EXPECT_EQ(view.drives,
            (std::vector<std::string>{unit.text, other.text, fixed.text, plain.text, gone.text, "first.img"}));
  // The image follows the five drives, at index 5, and becomes the entry shown.
  EXPECT_EQ(view.drive, 5);
  EXPECT_EQ(view.Caption(kSavesLine), "No memory unit on first.img — Format… makes one");

  view.images.push_back(dir.File("second.img"));
  form->Button1Click();
  // Still six entries: one place is kept for an image, and the second takes it from the first.
  EXPECT_EQ(view.drives.size(), 6u);
  EXPECT_EQ(view.drives.back(), "second.img");
  EXPECT_EQ(view.drive, 5);

  // Moving to a drive must not drop the image from the list, or there would be nothing at index 5
  // to go back to.
  view.ChooseDrive(1);
  view.ChooseDrive(5);  // back to the image
  EXPECT_EQ(source.calls.back(), "list " + dir.File("second.img"));
  EXPECT_EQ(view.title, "Saves — second.img");
}

// The window's own rule of what a refusal is: the drive's, not an image file's.
TEST(SavesTexts, ARefusedDriveSaysHowToGetAccess) {
  const SavesTarget image{"/home/me/mu.img", "mu.img", "", 0, false};
  // The same EACCES means "get access" for a drive but a plain open error for an image file.
  // Windows codes are built by a function of their own because the numbers differ: 5 is access
  // denied there, while errno 5 is an input/output error. A drive without a medium (ENOENT) is no
  // question of rights and keeps the system's text.
  const struct {
    const char* what;
    SavesTarget target;
    Outcome outcome;
    std::string line;
  } kCases[] = {
      {"disk service refused", FakeStick(), Outcome::Failure(Status::NotAuthorized, "/dev/sdx"), "refused"},
      {"nobody to ask", FakeStick(), Outcome::Failure(Status::AuthorizationNeeded, "/dev/sdx"),
       "No access to sdx — no password agent runs here: use kallowen-cli in a terminal, or a polkit rule"},
      {"no rights to the node", FakeStick(), Outcome::Failure(Status::OpenFailed, "/dev/sdx", EACCES), "refused"},
      {"not permitted", FakeStick(), Outcome::Failure(Status::OpenFailed, "/dev/sdx", EPERM), "refused"},
      {"Windows access denied", FakeStick(), Outcome::WindowsFailure(Status::OpenFailed, "\\\\.\\f:", 5), "refused"},
      {"Windows other error", FakeStick(), Outcome::WindowsFailure(Status::OpenFailed, "\\\\.\\f:", 2),
       "'sdx' could not be opened (" + std::system_category().message(2) + ")."},
      {"no medium", FakeStick(), Outcome::Failure(Status::OpenFailed, "/dev/sdx", ENOENT),
       "'sdx' could not be opened (" + std::generic_category().message(ENOENT) + ")."},
      {"an image file without rights", image, Outcome::Failure(Status::OpenFailed, image.path, EACCES),
       "'mu.img' could not be opened (" + std::generic_category().message(EACCES) + ")."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SavesListing listing;
    listing.outcome = c.outcome;
    // "refused" is a marker for the help text, which differs between Windows and the other
    // systems; every other line is compared as it stands.
    const std::string expected = c.line == "refused" ? "No access to sdx — " + std::string(kAccessHelp) : c.line;
    EXPECT_EQ(SummaryLine(c.target, listing), expected);
  }
}


// --- Damage, Repair…, New image…, and the line after each action ----------------

TEST_F(SavesForm, LostClustersOfferRepairWhichAsksFirstAndSaysWhatItFreed) {
  SavesListing lost = TwoGames();
  lost.consistent = false;
  lost.problems = 1;
  // Lost clusters belong to no file, so the form treats them unlike other damage, and the flag,
  // not the count of problems, makes the difference.
  lost.lostOnly = true;
  Show(lost);
  EXPECT_EQ(view.Caption(kSavesLine), "Clusters no file uses, left by an interrupted copy: Repair frees them");
  // Changes are still made over lost clusters, as the engine allows them.
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Open image…", "New image…", "Import…", "Export…", "Format…",
                                                 "Repair…", "Close"}));

  view.answers.push_back(false);
  controller.Button8Click();
  EXPECT_EQ(view.questions.back(),
            "Repair the memory unit on sdx Cruzer Blade? Clusters no file uses are freed; every file stays as it is.");
  // Declined: the last call is still the first read.
  EXPECT_EQ(source.calls.back(), "list /dev/sdx");

  SavesResult repaired = MakeSavesResult(Outcome::Success(), SavesRefusal::None, true);
  // Three clusters of 16384 bytes are 49,152 bytes, which the line gives as 48.0 KiB.
  repaired.repaired = {3, 0, 3 * 16384};
  source.next.push_back(repaired);
  // Set before the click, because the read after the repair takes it. That read is also what
  // switches "Repair…" off again.
  source.listing = TwoGames();  // sound again
  view.answers.push_back(true);
  controller.Button8Click();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"list /dev/sdx", "repair /dev/sdx", "list /dev/sdx"}));
  EXPECT_EQ(view.Caption(kSavesLine),
            "Repaired: freed 48.0 KiB in 3 clusters no file used. 3,840 blocks free (60.0 MiB), the check finds it "
            "consistent");
  EXPECT_FALSE(view.Enabled(kRepairButton));

  // Damage found since, which a repair does not mend: said, nothing changed.
  source.next.push_back(MakeSavesResult(Outcome::Success(), SavesRefusal::VolumeDamaged));
  view.answers.push_back(true);
  // Shown as lost clusters once more, so that the repair is offered and only the queued result
  // reveals the worse damage.
  Show(lost);
  controller.Button8Click();
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.failures.back(), RepairRefusedSentence());
  EXPECT_EQ(view.unexpected, 0);
}

// Here two files claim the same data, so writing or deleting one could harm the other. Reading
// harms nothing, which is why "Export…" and "Copy to…" stay on while "Import…", "Delete" and drops
// are off.
TEST_F(SavesForm, AUnitWithSharedDataRefusesChangesButLetsItsSavesBeCopiedOff) {
  SavesListing shared = TwoGames();
  shared.consistent = false;
  shared.problems = 1;
  shared.crossLinks = 1;
  Show(shared);
  EXPECT_EQ(view.Caption(kSavesLine),
            "Damaged: 1 file's data is shared with another; copy off what you can, then Format…");
  view.Select(TreePlace{0, 0});
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Open image…", "New image…", "Export…", "Copy to…", "Format…",
                                                 "Close"}));
  EXPECT_FALSE(controller.AcceptsDrop());
  // Called directly although the buttons are off, and with a save selected: the refusal must come
  // from the form and not from the disabled button.
  controller.DeleteKey();
  controller.Button2Click();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_EQ(source.calls, std::vector<std::string>{"list /dev/sdx"});
  // A second shared file, to check the plural of both "files'" and "are".
  shared.crossLinks = 2;
  shared.problems = 2;
  EXPECT_EQ(SummaryLine(FakeStick(), shared),
            "Damaged: 2 files' data are shared with another; copy off what you can, then Format…");
}

TEST_F(SavesForm, NewImageOffersTheSizesMakesTheFileAndOpensIt) {
  Show(TwoGames());
  // Two dialogs follow each other, size and then file, and leaving either must end it without a
  // call to the source. The two cancelled rounds together leave the log at the first read.
  view.sizes = {std::nullopt};  // the menu closed: nothing asked further
  controller.Button9Click();
  EXPECT_EQ(view.sizeMenu.front(), "8 MiB (the console's own)");
  EXPECT_EQ(view.sizeMenu.back(), "4 GiB");
  EXPECT_EQ(view.sizeMenu.size(), std::size(kNewImageSizes));

  view.sizes = {1};
  view.newImages = {std::nullopt};  // the file dialog cancelled
  controller.Button9Click();
  EXPECT_EQ(source.calls, std::vector<std::string>{"list /dev/sdx"});

  SavesResult made = MakeSavesResult(Outcome::Success(), SavesRefusal::None, true);
  // The listing read afterwards is given no free space, so the 1,024 blocks in the line (16 MiB /
  // 16384) come with this result.
  made.check = {true, true, 0, false, 0, 16u << 20};
  source.next.push_back(made);
  source.listing = SavesListing{};
  source.listing.hasVolume = true;
  source.listing.consistent = true;
  view.sizes = {1};
  view.newImages = {"/home/me/mu16.img"};
  controller.Button9Click();
  // Index 1 of the size menu is 16 MiB, passed on in bytes: 16 * 1,048,576 = 16777216. The new
  // file is then opened like any other image.
  EXPECT_EQ(source.calls, (std::vector<std::string>{"list /dev/sdx", "new /home/me/mu16.img 16777216",
                                                    "list /home/me/mu16.img"}));
  EXPECT_EQ(view.drives.back(), "mu16.img");
  EXPECT_EQ(view.title, "Saves — mu16.img");
  EXPECT_EQ(view.Caption(kSavesLine),
            "Made mu16.img, an empty memory unit of 16.0 MiB. 1,024 blocks free (16.0 MiB), the check finds it "
            "consistent");
  EXPECT_TRUE(view.questions.empty());  // a new file: nothing to ask

  // An existing file is refused and not offered for replacement, since it could be a unit full of
  // saves.
  source.next.push_back(MakeSavesResult(Outcome::Failure(Status::AlreadyExists, "/home/me/mu16.img"),
                                        SavesRefusal::FileExists));
  view.sizes = {0};
  view.newImages = {"/home/me/mu16.img"};
  controller.Button9Click();
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.failures.back(),
            "Making the image failed: '/home/me/mu16.img' is there already (a new image is a new file). Nothing was "
            "changed.");
  // The unit that was open before the failed attempt stays open.
  EXPECT_EQ(view.title, "Saves — mu16.img");
  EXPECT_EQ(view.unexpected, 0);
}

TEST_F(SavesForm, AnExportOfAnEmptyUnitAsksNothingAndWritesNothing) {
  SavesListing empty;
  empty.hasVolume = true;
  empty.consistent = true;
  Show(empty);
  // The check comes before the file dialog: no name is suggested and no path is asked for, so no
  // empty archive is left behind.
  controller.Button3Click();
  EXPECT_TRUE(view.suggestedExports.empty());
  EXPECT_EQ(source.calls, std::vector<std::string>{"list /dev/sdx"});
  EXPECT_EQ(view.Caption(kSavesLine), NothingToExportLine());
  EXPECT_EQ(NothingToExportLine(), "Nothing to export: the unit holds no game; no file was written");
}

TEST_F(SavesForm, DeleteAndFormatEachEndWithTheirLine) {
  Show(TwoGames());
  view.Select(TreePlace{0, 0});
  view.answers = {true, false};
  controller.Button4Click();
  // The save is gone, yet the line can still name it, so its name has to be taken before the unit
  // is read again.
  EXPECT_EQ(view.Caption(kSavesLine),
            "Deleted \"Career\" of Racing Game. 3,840 blocks free (60.0 MiB), the check finds it consistent");
  // Assigned and not added, so an answer left over from the delete cannot reach the format's
  // question.
  view.answers = {true};
  controller.Button5Click();
  EXPECT_EQ(view.Caption(kSavesLine),
            "Formatted sdx Cruzer Blade as an empty memory unit (3,840 blocks free), the check finds it consistent");
}


TEST_F(SavesForm, AZipOpenedAsAnImageIsOfferedAsAnImportOntoTheUnitShown) {
  kallowen::testing::TempDir dir;
  const std::string zip = dir.File("many.zip");
  // P, K, 3, 4 are the bytes a ZIP entry starts with. Six bytes are enough, since the fake source
  // never unpacks the file.
  kallowen::testing::WriteFileBytes(zip, {'P', 'K', 3, 4, 20, 0});
  Show(TwoGames());
  view.images.push_back(zip);
  view.answers.push_back(true);
  controller.Button1Click();
  EXPECT_EQ(view.questions.back(),
            "many.zip is a save archive, not a memory-unit image. Import its saves onto sdx Cruzer Blade?");
  // The archive goes to the import and is never listed as an image, and the target stays the
  // stick.
  EXPECT_EQ(source.calls, (std::vector<std::string>{"list /dev/sdx", "import " + zip, "list /dev/sdx"}));
  EXPECT_EQ(view.title, "Saves — sdx Cruzer Blade");  // the unit stays the one shown

  // No unit that takes it: said, nothing asked.
  FakeSavesFormView bare;
  FakeSavesSource none;
  // With no unit open there is nothing to import onto, so a question would lead nowhere; the line
  // names the next step instead.
  TSavesFormController nothing(bare, none, std::nullopt);
  nothing.FormShow();
  bare.images.push_back(zip);
  nothing.Button1Click();
  EXPECT_TRUE(bare.questions.empty());
  EXPECT_EQ(bare.Caption(kSavesLine),
            "many.zip is a save archive, not a memory-unit image: open a unit (or New image…), then Import… it");
  EXPECT_TRUE(none.calls.empty());
}

// Failures a user can act on: what to do, or what was there instead.
TEST(SavesTexts, FailuresSayWhatToDo) {
  Outcome noAgent = Outcome::Failure(Status::AuthorizationNeeded, "loop0");
  Outcome noAnswer = Outcome::Failure(Status::DiskServiceNoAnswer, "loop0");
  // The sentence takes its seconds from here, so the number shown is the time really waited and
  // not a fixed text.
  noAnswer.waitedSeconds = 5;
  SavesResult notSaves = MakeSavesResult(Outcome::Success(), SavesRefusal::NotSaves);
  // What was found in the archive is named, so the user can see at once that the wrong file was
  // picked.
  notSaves.leftOut = {"readme.txt", "pics/a.png"};
  const struct {
    SavesResult result;
    const char* sentence;
  } kCases[] = {
      {MakeSavesResult(noAgent),
       "The import failed: 'loop0' needs an administrator's password, and no password agent runs here to ask for it: "
       "use kallowen-cli in a terminal (it asks there), or allow it with a polkit rule (see docs/linux-drives.md). "
       "Nothing was changed."},
      {MakeSavesResult(noAnswer),
       "The import failed: 'loop0' could not be opened: the system's disk service did not answer within 5 s. Nothing "
       "was changed."},
      {notSaves,
       "The import failed: the archive holds no game folder (it holds readme.txt, pics/a.png); saves are taken from "
       "UDATA/<title id>/ or <title id>/, a title id being 8 hex digits. Nothing was changed."},
  };
  for (const auto& c : kCases) EXPECT_EQ(FailureSentence(SavesWork::Importing, c.result), c.sentence);
  SavesListing refused;
  refused.outcome = noAgent;
  // The same outcome in the window's one line is shorter: it keeps the two ways out and leaves the
  // details to the failure sentence.
  EXPECT_EQ(SummaryLine(SavesTarget{"/dev/loop0", "loop0", "", 0, true}, refused),
            "No access to loop0 — no password agent runs here: use kallowen-cli in a terminal, or a polkit rule");
}

}  // namespace
}  // namespace kallowen::ui::testing
