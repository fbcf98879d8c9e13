// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt saves window over a memory unit in memory: each button as a user
// clicks it, the keyboard, a drop onto the list, work on its own thread while
// the window keeps answering, and the main window's "Saves".
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/forms/save_pack.h"
#include "ui/forms/volume_saves_source.h"
#include "volume/fatx_volume_check.h"
#include "volume/volume_medium.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "ui/forms/form1_description.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/saves_texts.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit3.h"
#include "ui/qt/saves_dialogs.h"

namespace kallowen::ui::testing {
namespace {

// Drives TSavesForm with synthetic clicks, keys and drops, then reads the outcome from the
// widgets, from the calls a fake source recorded or, in two tests, from image files on disk.
// Answers to the window's questions are queued in the scripted dialogs before the click that leads
// to them. The work a click starts can outlast the click, so results are read after Idle(), which
// runs the event loop until the controller is no longer busy. File dialogs and popup menus hold up
// their caller, so a timer started beforehand answers those.
constexpr std::uint64_t kMiB = 1024 * 1024;

// The numbers are chosen for the texts they give: 98304 bytes read as "96.0 KiB", and 60 MiB free
// reads as 3,840 blocks, since 60 × 1024 KiB / 16 KiB = 3840. Changing one means changing the
// expected strings in several tests.
SavesListing OneGame() {
  SavesListing listing;
  listing.hasVolume = true;
  listing.consistent = true;
  listing.freeBytes = 60 * kMiB;
  GameInfo game{"4d530004", "Racing Game", 98304, {2026, 3, 9, 14, 5}, {}, {}};
  game.saves.push_back({"a1b2c3d4e5f6", "Career", 65536, {2026, 3, 9, 14, 5}, {}});
  listing.games.push_back(game);
  return listing;
}

// Waits, handling events, until the window's work has ended.
bool Idle(TSavesForm& form) {
  // Returns at once if nothing is running, so it must come after the action that starts the work.
  // False means 30 seconds passed with the controller still busy; callers assert on it.
  return QTest::qWaitFor([&] { return !form.Controller().Busy(); }, 30000);
}

// Flattens the tree for comparison: a game gives its three columns, a save only its name behind
// two spaces. Children are listed whether or not their game is expanded.
QStringList Lines(QTreeWidget* tree) {
  QStringList lines;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* game = tree->topLevelItem(i);
    lines << game->text(0) + " | " + game->text(1) + " | " + game->text(2);
    for (int j = 0; j < game->childCount(); ++j) lines << "  " + game->child(j)->text(0);
  }
  return lines;
}

// The form is declared last, so it is built after the source and dialogs it refers to and
// destroyed before them.
class SavesWindow : public ::testing::Test {
 protected:
  // Runs after the form member is built but before it is shown. A test that wants other games
  // replaces source.listing before Open().
  SavesWindow() { source.listing = OneGame(); }

  // Returns void because the ASSERT_ macros need it. Waiting for idle lets the first listing reach
  // the tree before a test touches it.
  void Open() {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(Idle(form));
  }
  QPushButton* Button(std::string_view name) { return form.Get<QPushButton>(name); }
  QTreeWidget* Tree() { return form.Get<QTreeWidget>(kSavesTree); }
  // Needs a filled tree, so call it after Open(): topLevelItem(0) is null in an empty one. Making
  // an item current also selects it, which is what enables the Delete button.
  void SelectSave() { Tree()->setCurrentItem(Tree()->topLevelItem(0)->child(0)); }

  FakeSavesSource source;
  ScriptedSavesDialogs dialogs;
  TSavesForm form{nullptr, source, dialogs, FakeStick()};
};

TEST_F(SavesWindow, ShowsTheUnitAsATreeWithItsLine) {
  Open();
  EXPECT_EQ(Lines(Tree()), (QStringList{"Racing Game | 96.0 KiB | 2026-03-09 14:05", "  Career"}));
  EXPECT_TRUE(Tree()->topLevelItem(0)->isExpanded());
  EXPECT_EQ(form.Get<QLabel>(kSavesLine)->text(),
            "3,840 blocks free (60.0 MiB), the check finds the volume consistent");
  EXPECT_FALSE(Button(kDeleteButton)->isEnabled());
  SelectSave();
  EXPECT_TRUE(Button(kDeleteButton)->isEnabled());
}

TEST_F(SavesWindow, ShowsEachPictureBesideItsNameAndSortsByAHeaderClick) {
  // Replaced before Open(), so the first listing already holds the three games.
  source.listing = ThreeGames();
  Open();
  EXPECT_EQ(form.windowTitle(), "Saves — sdx Cruzer Blade");
  QTreeWidget* tree = Tree();
  ASSERT_EQ(tree->iconSize(), QSize(32, 32));
  // The racing game's flag: squares of 8 pixels at this size, white at the top left.
  const QImage flag = tree->topLevelItem(0)->icon(0).pixmap(32, 32).toImage();
  ASSERT_EQ(flag.size(), QSize(32, 32));
  // (4, 4) and (12, 4) are the middles of two neighbouring 8-pixel squares, away from edges that
  // scaling could blur. Lightness runs from 0 to 255, so the bounds leave room for small colour
  // shifts.
  EXPECT_GT(flag.pixelColor(4, 4).lightness(), 200);
  EXPECT_LT(flag.pixelColor(12, 4).lightness(), 50);
  // A save's disc: blue in the middle, yellow in the corner.
  const QImage disc = tree->topLevelItem(0)->child(0)->icon(0).pixmap(32, 32).toImage();
  EXPECT_GT(disc.pixelColor(16, 16).blue(), 150);
  EXPECT_GT(disc.pixelColor(1, 1).red(), 200);
  // The game without a picture: the plain placeholder.
  const QImage none = tree->topLevelItem(2)->icon(0).pixmap(32, 32).toImage();
  // The placeholder is one flat colour, so it is compared exactly, unlike the scaled pictures
  // above.
  EXPECT_EQ(none.pixelColor(16, 16), QColor(0xE0, 0xE0, 0xE0));

  // The headers span the list, the name taking what the others leave.
  QHeaderView* header = tree->header();
  // length() is the sum of the section widths; equality means neither a gap at the right nor a
  // column out of view.
  EXPECT_EQ(header->length(), tree->viewport()->width());
  EXPECT_EQ(header->sectionSize(kSizeColumn), FindControl(kSavesForm, kSavesTree)->columns[kSizeColumn].width);

  // Section positions are in the header viewport's coordinates, so the click goes to that
  // viewport. Five pixels in and halfway down falls on the heading itself.
  const QPoint sizeHeading(header->sectionViewportPosition(kSizeColumn) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeading);
  // Ascending by size turns the order round: the racing game, first before the click, is now the
  // last of the three, and its saves are sorted within it too.
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "54540059");
  EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(0), "Time Trial");  // the smaller save first
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), kSizeColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  // A second click on the same heading reverses the order instead of starting again at ascending.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeading);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Racing Game");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The picture went with its line.
  EXPECT_GT(tree->topLevelItem(0)->icon(0).pixmap(32, 32).toImage().pixelColor(4, 4).lightness(), 200);
}

// Runs `answer` on the file dialog `ask` opens, once it is up; what `ask` returned.
std::optional<std::string> AnswerFileDialog(const std::function<std::optional<std::string>()>& ask,
                                            const std::function<void(QFileDialog&)>& answer) {
  // Local to the call: if `ask` returns without opening a file dialog, the timer dies here and
  // `answer` never runs.
  QTimer poll;
  // The dialog's own event loop delivers these timeouts while `ask` is still waiting. The cast
  // gives null for no modal widget or one of another type, and polling then goes on.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      // Stopped before answering, so events handled during the answer cannot bring a second one.
      poll.stop();
      answer(*dialog);
    }
  });
  // Has to start before `ask`, which does not return until the dialog is closed. `answer` must
  // therefore close it, by accepting or rejecting.
  poll.start(10);
  return ask();
}

// Import…'s one picker, Qt's own dialog, the first thing Import… shows (no
// question before it): it takes a ZIP, a game folder's TitleMeta.xbx or a
// save's SaveMeta.xbx as they are (the window takes their folders), a folder
// selected, or the folder shown when nothing in it is selected.
TEST(SavesWindowFileDialogs, ImportsOnePickerTakesAZipAMetadataFileOrAFolder) {
  kallowen::testing::TempDir dir;
  const QString top = QDir(QString::fromStdString(dir.path().string())).canonicalPath();
  kallowen::testing::WriteFileBytes(dir.File("pack.zip"), std::vector<std::uint8_t>(22, 0));
  std::filesystem::create_directories(dir.path() / "4d530004" / "a1b2c3d4e5f6");
  std::filesystem::create_directories(dir.path() / "backup" / "UDATA");
  kallowen::testing::WriteFileBytes((dir.path() / "4d530004" / "TitleMeta.xbx").string(), {1});
  kallowen::testing::WriteFileBytes((dir.path() / "4d530004" / "a1b2c3d4e5f6" / "SaveMeta.xbx").string(), {1});
  const struct {
    QString shown;   // the folder the dialog shows
    QString select;  // selected there; empty: nothing
    QString taken;
  } kCases[] = {
      {top, "pack.zip", top + "/pack.zip"},
      {top + "/4d530004", "TitleMeta.xbx", top + "/4d530004/TitleMeta.xbx"},
      {top + "/4d530004/a1b2c3d4e5f6", "SaveMeta.xbx", top + "/4d530004/a1b2c3d4e5f6/SaveMeta.xbx"},
      {top, "backup", top + "/backup"},
      {top + "/backup", "", top + "/backup"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.taken.toStdString());
    QtSavesDialogs dialogs;
    bool native = true;
    bool enabled = false;
    const auto chosen = AnswerFileDialog([&] { return dialogs.ImportSource(nullptr); },
                                         [&](QFileDialog& dialog) {
                                           native = !dialog.testOption(QFileDialog::DontUseNativeDialog);
                                           // Selected once the folder's listing has come in, as a user sees it.
                                           bool listed = false;
                                           if (auto* model = dialog.findChild<QFileSystemModel*>()) {
                                             QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                                                              [&](const QString& folder) {
                                                                if (QDir(folder) == QDir(c.shown)) listed = true;
                                                              });
                                           }
                                           dialog.setDirectory(c.shown);
                                           EXPECT_TRUE(QTest::qWaitFor([&] { return listed; }, 30000));
                                           // Chosen as a user chooses: its name in the name field, as a
                                           // click on it in the list puts it there, or typed.
                                           if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                                             name->setText(c.select);
                                           }
                                           // Its button, as the user presses it.
                                           auto* box = dialog.findChild<QDialogButtonBox*>();
                                           QPushButton* take = box ? box->button(QDialogButtonBox::Open) : nullptr;
                                           enabled = take != nullptr && take->isEnabled();
                                           if (enabled) take->click(); else dialog.reject();
                                         });
    EXPECT_FALSE(native) << "only Qt's own dialog takes a file or a folder";
    EXPECT_TRUE(enabled) << "its Import button takes what is chosen";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(QFileInfo(QString::fromStdString(*chosen)).canonicalFilePath().toStdString(), c.taken.toStdString());
  }
  // Cancelled: nothing.
  QtSavesDialogs dialogs;
  EXPECT_EQ(AnswerFileDialog([&] { return dialogs.ImportSource(nullptr); }, [](QFileDialog& dialog) { dialog.reject(); }),
            std::nullopt);
}

TEST(SavesWindowFileDialogs, StartAtHomeThenWhereTheLastChoiceWas) {
  kallowen::testing::TempDir dir;
  // Sixteen zero bytes are enough: the test looks only at the folder and the name, and never reads
  // the file as an image.
  kallowen::testing::WriteFileBytes(dir.File("unit.img"), std::vector<std::uint8_t>(16, 0));
  // Canonical paths on both sides, so a symbolic link somewhere in the temporary path does not
  // make equal folders compare unequal.
  const QString folder = QDir(QString::fromStdString(dir.path().string())).canonicalPath();
  QtSavesDialogs dialogs;
  QString shown;
  const auto chosen = AnswerFileDialog([&] { return dialogs.ImageFileName(nullptr); },
                                       [&](QFileDialog& dialog) {
                                         shown = dialog.directory().canonicalPath();
                                         dialog.selectFile(folder + "/unit.img");
                                         // accept() is protected in QFileDialog but public in
                                         // QDialog, hence the cast. The call is virtual, so
                                         // QFileDialog's own version still runs.
                                         static_cast<QDialog&>(dialog).accept();  // QFileDialog hides it
                                       });
  EXPECT_EQ(shown, QDir(QDir::homePath()).canonicalPath()) << "not the program's working folder";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(*chosen)).absolutePath()).canonicalPath(), folder);

  QStringList offered;
  // The same `dialogs` object as before: it carries the last folder from one dialog to the next,
  // even from opening an image to exporting a ZIP.
  const auto exported = AnswerFileDialog([&] { return dialogs.ExportFileName(nullptr, "Racing Game - Career.zip"); },
                                         [&](QFileDialog& dialog) {
                                           shown = dialog.directory().canonicalPath();
                                           offered = dialog.selectedFiles();
                                           dialog.reject();
                                         });
  EXPECT_EQ(shown, folder);
  ASSERT_EQ(offered.size(), 1);
  // Only the end is compared: selectedFiles() returns full paths, and the folder has been checked
  // just above.
  EXPECT_TRUE(offered.front().endsWith("/Racing Game - Career.zip")) << offered.front().toStdString();
  // A rejected dialog comes back as no value, not as an empty file name.
  EXPECT_EQ(exported, std::nullopt);
}

// Each button as the user clicks it, to what it asks of the unit.
TEST_F(SavesWindow, EachButtonReachesTheUnit) {
  Open();
  const struct {
    std::string_view button;
    std::function<void()> answer;
    const char* call;
  } kCases[] = {
      {kImportButton, [&] { dialogs.imports.push_back("/saves/pack.zip"); }, "import /saves/pack.zip"},
      {kExportButton, [&] { dialogs.exports.push_back("/out/all.zip"); }, "export  /out/all.zip"},
      {kFormatButton, [&] { dialogs.answers.push_back(true); }, "format /dev/sdx"},
      {kDeleteButton, [&] { SelectSave(); dialogs.answers.assign({true}); }, "delete 4d530004"},  // its last save
      {kOpenImageButton, [&] { dialogs.images.push_back("/images/unit.img"); }, "list /images/unit.img"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.call);
    source.calls.clear();
    c.answer();
    ClickAsUser(Button(c.button));
    ASSERT_TRUE(Idle(form));
    ASSERT_FALSE(source.calls.empty());
    EXPECT_EQ(source.calls.front(), c.call);
  }
  EXPECT_EQ(dialogs.unexpected, 0);
  EXPECT_TRUE(dialogs.failures.empty());

  ClickAsUser(Button(kCloseButton));
  EXPECT_FALSE(form.isVisible());
}

TEST_F(SavesWindow, DeleteKeyOnTheListAsksFirstAndEnterPressesTheFocusedButton) {
  Open();
  SelectSave();
  Tree()->setFocus();
  dialogs.answers.push_back(false);
  QTest::keyClick(Tree(), Qt::Key_Delete);
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(dialogs.questions,
            std::vector<std::string>{"Delete \"Career\", the last save of \"Racing Game\"? The game goes with it."});
  EXPECT_EQ(source.calls, std::vector<std::string>{"list /dev/sdx"});

  Button(kExportButton)->setFocus();
  dialogs.exports.push_back(std::nullopt);
  QTest::keyClick(Button(kExportButton), Qt::Key_Return);
  EXPECT_EQ(dialogs.suggested, std::vector<std::string>{"Racing Game - Career.zip"});
}

// Two saves picked by a click and a Ctrl-click, exported into one ZIP with
// the selection kept, then deleted, the game going with them; Ctrl+A takes every line.
TEST_F(SavesWindow, TwoSavesSelectedAreExportedAndDeletedTogether) {
  source.listing = ThreeGames();
  Open();
  QTreeWidget* tree = Tree();
  const auto click = [&](QTreeWidgetItem* item, Qt::KeyboardModifiers keys) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, tree->visualItemRect(item).center());
  };
  QTreeWidgetItem* racing = tree->topLevelItem(0);
  click(racing->child(0), Qt::NoModifier);
  click(tree->topLevelItem(1), Qt::NoModifier);  // another line instead
  click(racing->child(0), Qt::NoModifier);
  click(racing->child(1), Qt::ControlModifier);
  ASSERT_EQ(tree->selectedItems().size(), 2);

  dialogs.exports.push_back("/out/two.zip");
  ClickAsUser(Button(kExportButton));
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(dialogs.suggested, std::vector<std::string>{"Racing Game - 2 saves.zip"});
  EXPECT_EQ(source.calls.back(), "export 4d530004/a1b2c3d4e5f6,4d530004/0f0e0d0c0b0a /out/two.zip");
  EXPECT_EQ(tree->selectedItems().size(), 2) << "the selection stays after an export";
  EXPECT_TRUE(racing->child(0)->isSelected() && racing->child(1)->isSelected());

  dialogs.answers.assign({true});
  ClickAsUser(Button(kDeleteButton));
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(dialogs.questions,
            std::vector<std::string>{"Delete the last 2 saves of \"Racing Game\"? The game goes with them."});
  EXPECT_EQ(source.calls.at(source.calls.size() - 2), "delete 4d530004");

  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(tree->selectedItems().size(), 6);
  EXPECT_TRUE(Button(kDeleteButton)->isEnabled());
  EXPECT_EQ(dialogs.unexpected, 0);
  EXPECT_TRUE(dialogs.failures.empty());
}

TEST_F(SavesWindow, AZipDroppedOnTheListIsImported) {
  Open();
  // The events keep only a pointer to the mime data, so it is declared before them and outlives
  // them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/saves/dropped.zip")});
  QWidget* target = Tree()->viewport();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Sent to the viewport, which is where an item view receives drags. sendEvent() returns after
  // the handler has run, so acceptance can be read on the next line.
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(Idle(form));
  // Entry 0 is the listing made by Open(), so the import is entry 1.
  EXPECT_EQ(source.calls.at(1), "import /saves/dropped.zip");

  // Something that is not a local file is not taken.
  QMimeData text;
  // Plain text carries no URLs, so the drag is turned down on entering, before any drop.
  text.setText("4d530004");
  QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST(SavesWindowWork, RunsOnItsOwnThreadWhileTheWindowAnswersAndCannotClose) {
  GatedSavesSource gated(OneGame());
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, gated, dialogs, FakeStick());
  form.show();
  ASSERT_TRUE(Idle(form));
  dialogs.imports.push_back("/saves/pack.zip");
  ClickAsUser(form.Get<QPushButton>(kImportButton));
  ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Started(); }, 30000));

  // The window's thread is free: events are handled, the line shows progress.
  auto* line = form.Get<QLabel>(kSavesLine);
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "Importing… 25 %"; }, 30000)) << line->text().toStdString();
  for (std::string_view button : kSavesButtons) EXPECT_FALSE(form.Get<QPushButton>(button)->isEnabled()) << button;
  form.close();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());

  gated.Release();
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(line->text(),
            "Nothing imported: the unit has every save the archive holds. 3,840 blocks free (60.0 MiB), the check finds "
            "it consistent");
  form.close();
  EXPECT_FALSE(form.isVisible());
}

// The window over the FATX volume engine, as a user goes through it: an image
// file opened, formatted, a ZIP imported, the unit exported, a save deleted.
TEST(SavesWindowOnAnImage, FormatImportExportDeleteAndTheCheckFindsNoDamage) {
  kallowen::testing::TempDir dir;
  const std::string image = dir.File("unit.img");
  kallowen::testing::WriteFileBytes(image, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipFolder(dir.path() / "pack", dir.File("pack.zip"))) << "Debian's zip is needed";

  VolumeSavesSource source{SystemAccess()};
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, std::nullopt);
  form.show();
  ASSERT_TRUE(Idle(form));
  auto* line = form.Get<QLabel>(kSavesLine);
  auto* tree = form.Get<QTreeWidget>(kSavesTree);
  const auto click = [&](std::string_view button) {
    ClickAsUser(form.Get<QPushButton>(button));
    return Idle(form);
  };

  dialogs.images.push_back(image);
  ASSERT_TRUE(click(kOpenImageButton));
  EXPECT_EQ(line->text(), "No memory unit on unit.img — Format… makes one");
  dialogs.answers.push_back(true);
  ASSERT_TRUE(click(kFormatButton));
  EXPECT_EQ(line->text(), "Formatted unit.img as an empty memory unit (510 blocks free), the check finds it consistent");

  dialogs.imports.push_back(dir.File("pack.zip"));
  ASSERT_TRUE(click(kImportButton));
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Racing Game");
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Career");

  dialogs.exports.push_back(dir.File("out.zip"));
  ASSERT_TRUE(click(kExportButton));
  ASSERT_TRUE(UnzipInto(dir.File("out.zip"), dir.path() / "out"));
  EXPECT_EQ(DescribeFiles(dir.path() / "out"), DescribeFiles(dir.path() / "pack"));

  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  dialogs.answers.assign({true});  // its last save: the game goes with it
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(dialogs.questions.back(), "Delete \"Career\", the last save of \"Racing Game\"? The game goes with it.");
  EXPECT_EQ(Lines(tree).size(), 0);
  EXPECT_TRUE(dialogs.failures.empty()) << dialogs.failures.front();
  EXPECT_EQ(dialogs.unexpected, 0);
  const FatxCheckResult check = CheckVolume(image, SystemAccess());
  EXPECT_TRUE(check.Consistent());
  EXPECT_EQ(line->text(), "Deleted Racing Game with its last save. 510 blocks free (8.0 MiB), the check finds it consistent");
}

// A console disk's image and a qcow2 image of a unit, each opened through
// "Open image…": the title names the disk's E:, the tree shows its saves with
// their pictures, read from the medium by its contents, not its name.
TEST(SavesWindowOnAnImage, OpensADiskImageAtItsEAndAQcow2ImageOfAUnit) {
  kallowen::testing::TempDir dir;
  const std::string disk = dir.File("xbox_hdd.img");
  ASSERT_TRUE(MakeConsoleDiskImage(disk));
  const std::string unit = dir.File("unit.raw");
  kallowen::testing::WriteFileBytes(unit, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  // The game's title data beside its saves, in the folder (the ZIP holds UDATA alone): the disk's E:\TDATA takes it.
  std::filesystem::create_directories(dir.path() / "pack" / "TDATA" / "4d530004");
  kallowen::testing::WriteFileBytes((dir.path() / "pack" / "TDATA" / "4d530004" / "settings.bin").string(), {1, 2});
  ASSERT_TRUE(ZipFolder(dir.path() / "pack", dir.File("pack.zip"))) << "Debian's zip is needed";
  VolumeSavesSource source{SystemAccess()};
  ASSERT_TRUE(source.Format(ImageFileTarget(unit), {}).ok());
  ASSERT_TRUE(source.Import(ImageFileTarget(unit), dir.File("pack.zip"), {}, {}).ok());

  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, std::nullopt);
  form.show();
  ASSERT_TRUE(Idle(form));
  auto* tree = form.Get<QTreeWidget>(kSavesTree);
  const auto click = [&](std::string_view button) {
    ClickAsUser(form.Get<QPushButton>(button));
    return Idle(form);
  };
  const auto names = [&] {
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      shown << tree->topLevelItem(i)->text(0);
      for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j) shown << "  " + tree->topLevelItem(i)->child(j)->text(0);
    }
    return shown.join(", ").toStdString();
  };
  dialogs.images.push_back(disk);
  ASSERT_TRUE(click(kOpenImageButton));
  EXPECT_EQ(form.windowTitle(), "Saves — xbox_hdd.img (E:)");
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  dialogs.imports.push_back((dir.path() / "pack").string());  // the folder: its TDATA too
  ASSERT_TRUE(click(kImportButton));
  ASSERT_EQ(names(), "Racing Game,   Career");
  EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull()) << "the game's picture";
  EXPECT_TRUE(dialogs.failures.empty()) << dialogs.failures.front();
  const QString line = form.Get<QLabel>(kSavesLine)->text();
  EXPECT_TRUE(line.startsWith("Imported Racing Game: 1 save, and 1 file of title data into E:\\TDATA. "))
      << line.toStdString();

  if (kallowen::testing::RunProgram({"qemu-img", "--version"}).exitCode != 0) GTEST_SKIP() << "qemu-img is not installed (Debian: qemu-utils)";
  const std::string qcow2 = dir.File("unit-image");  // no extension: the contents tell
  ASSERT_EQ(kallowen::testing::RunProgram({"qemu-img", "convert", "-f", "raw", "-O", "qcow2", "-c", unit, qcow2}).exitCode, 0);
  dialogs.images.push_back(qcow2);
  ASSERT_TRUE(click(kOpenImageButton));
  EXPECT_EQ(form.windowTitle(), "Saves — unit-image");
  ASSERT_EQ(names(), "Racing Game,   Career");
  EXPECT_FALSE(tree->topLevelItem(0)->child(0)->icon(0).isNull()) << "the save's picture";
  EXPECT_TRUE(dialogs.failures.empty()) << dialogs.failures.front();
  EXPECT_EQ(kallowen::testing::RunProgram({"qemu-img", "check", qcow2}).exitCode, 0);
}

// A save without a picture of its own shows its game's SaveImage.xbx, as the
// console does and as most shared archives rely on: the disc, not the placeholder.
TEST(SavesWindowOnAnImage, ASaveWithoutAPictureShowsItsGamesSaveImage) {
  kallowen::testing::TempDir dir;
  const std::string unit = dir.File("unit.img");
  kallowen::testing::WriteFileBytes(unit, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  const std::filesystem::path game = dir.path() / "pack" / "UDATA" / "4d530004";
  std::filesystem::rename(game / "a1b2c3d4e5f6" / "SaveImage.xbx", game / "SaveImage.xbx");
  VolumeSavesSource source{SystemAccess()};
  ASSERT_TRUE(source.Format(ImageFileTarget(unit), {}).ok());
  ASSERT_TRUE(source.Import(ImageFileTarget(unit), (dir.path() / "pack").string(), {}, {}).ok());

  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, std::nullopt);
  form.show();
  ASSERT_TRUE(Idle(form));
  dialogs.images.push_back(unit);
  ClickAsUser(form.Get<QPushButton>(kOpenImageButton));
  ASSERT_TRUE(Idle(form));
  auto* tree = form.Get<QTreeWidget>(kSavesTree);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  const QImage disc = tree->topLevelItem(0)->child(0)->icon(0).pixmap(32, 32).toImage();
  // The disc: blue in the middle, yellow in the corner; the placeholder is grey throughout.
  EXPECT_GT(disc.pixelColor(16, 16).blue(), 150);
  EXPECT_LT(disc.pixelColor(16, 16).red(), 100);
  EXPECT_GT(disc.pixelColor(1, 1).red(), 200);
  EXPECT_LT(disc.pixelColor(1, 1).blue(), 100);
  EXPECT_TRUE(dialogs.failures.empty()) << dialogs.failures.front();
}

// A stick pulled out while the window shows it: the list loses it and the
// line says so through the widgets; plugged in again, it opens.
TEST(SavesWindowDrives, AStickPulledOutWhileShownSaysSoAndOpensAgainWhenBack) {
  kallowen::testing::TempDir dir;
  Drive stick = MakeDrive('f', kallowen::testing::MakeStickFile(dir, "sdf.img", {'F', 'A', 'T', 'X'}), "sdf");
  stick.text = "f: sdf  1.0 MiB";
  stick.removable = true;
  FixedDrives drives;
  drives.list = {{stick}, 0};
  FakeSavesSource source;
  source.listing = OneGame();
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, drives, std::nullopt);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(Idle(form));
  auto* list = form.Get<QComboBox>(kSavesDriveList);
  ASSERT_EQ(list->count(), 1);

  drives.list = {{}, -1};
  form.Controller().DrivesChanged();
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(form.Get<QLabel>(kSavesLine)->text(), "f: sdf was pulled out — insert it again, or choose another drive");
  EXPECT_EQ(form.Get<QTreeWidget>(kSavesTree)->topLevelItemCount(), 0);
  EXPECT_FALSE(form.Get<QPushButton>(kImportButton)->isEnabled());

  drives.list = {{stick}, 0};
  form.Controller().DrivesChanged();
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(form.windowTitle(), "Saves — f: sdf");
  EXPECT_EQ(Lines(form.Get<QTreeWidget>(kSavesTree)).size(), 2);
}

// The drive list over drives on files: the sticks with a unit first, then a
// fixed disk with one (the main window's, which the window opens on), then
// the other sticks; it reads the entry the user picks, and lists an image
// opened after the drives.
TEST(SavesWindowDrives, OpensOnTheMainWindowsDriveWithAUnitAndReadsTheEntryTheUserPicks) {
  kallowen::testing::TempDir dir;
  const auto drive = [&](char letter, const std::vector<std::uint8_t>& head, bool removable) {
    const std::string name = std::string("sd") + letter;
    Drive made = MakeDrive(letter, kallowen::testing::MakeStickFile(dir, name + ".img", head), name);
    made.text = std::string(1, letter) + ": " + name + "  1.0 MiB";
    made.removable = removable;
    return made;
  };
  const std::vector<std::uint8_t> fatx{'F', 'A', 'T', 'X'};
  const Drive fixed = drive('c', fatx, false), plain = drive('e', {0, 0, 0, 0}, true), unit = drive('f', fatx, true);
  FixedDrives drives;
  drives.list = {{fixed, plain, unit}, 0};
  FakeSavesSource source;
  source.listing = OneGame();
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, drives, DriveTarget(fixed));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(Idle(form));

  auto* list = form.Get<QComboBox>(kSavesDriveList);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  const auto entries = [list] {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  };
  EXPECT_EQ(entries(), (QStringList{"f: sdf  1.0 MiB", "c: sdc  1.0 MiB", "e: sde  1.0 MiB"}));
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(source.calls, std::vector<std::string>{"list " + fixed.volumePath});
  EXPECT_EQ(Lines(form.Get<QTreeWidget>(kSavesTree)).size(), 2);

  source.listing = SavesListing{};
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);  // the next entry, picked with the keyboard
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(source.calls.back(), "list " + plain.volumePath);
  EXPECT_EQ(form.windowTitle(), "Saves — e: sde");
  EXPECT_EQ(form.Get<QLabel>(kSavesLine)->text(), "No memory unit on e: sde — Format… makes one");
  EXPECT_EQ(form.Get<QTreeWidget>(kSavesTree)->topLevelItemCount(), 0);

  dialogs.images.push_back(dir.File("mu.img"));
  ClickAsUser(form.Get<QPushButton>(kOpenImageButton));
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(entries(), (QStringList{"f: sdf  1.0 MiB", "c: sdc  1.0 MiB", "e: sde  1.0 MiB", "mu.img"}));
  EXPECT_EQ(list->currentIndex(), 3);
  EXPECT_EQ(source.calls.back(), "list " + dir.File("mu.img"));
}

// What to do next fits the line under the list, in the form's font, for a
// stick named as Linux names one.
TEST(SavesWindowLines, HintsFitTheLine) {
  FakeSavesSource source;
  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, std::nullopt);
  // QFontInfo tells which font is really used, not which was asked for. With any other family the
  // widths below would say nothing, so the test is skipped.
  const QFontInfo font(form.Get<QLabel>(kSavesLine)->font());
  if (font.family() != "MS Sans Serif" && font.family() != "Liberation Sans" && font.family() != "Arial") {
    GTEST_SKIP() << "the form's font and those of its widths are missing: " << font.family().toStdString();
  }
  const SavesTarget stick{"/dev/sdb", "sdb", "Cruzer Blade", 64u << 20, true, 'f'};
  SavesListing refused;
  refused.outcome = Outcome::Failure(Status::NotAuthorized, stick.path);
  const QLabel* line = form.Get<QLabel>(kSavesLine);
  // The four cases are a stick without a unit, a stick that may not be read, nothing open, and the
  // search still going on.
  for (const std::string& text :
       {SummaryLine(stick, SavesListing{}), SummaryLine(stick, refused), NothingOpenLine(), LookingForUnitsLine()}) {
    EXPECT_LE(line->fontMetrics().horizontalAdvance(ToQString(text)), line->width()) << text;
  }
}

// A save copied from one image to another as a user does it: "Copy to…"
// pops its menu up under the button, "Image file…" asks for the file, and
// the copy lands whole while the line says what it did.
TEST(SavesWindowOnAnImage, CopyToPutsTheSelectedSaveOntoAnotherImage) {
  kallowen::testing::TempDir dir;
  const std::string image = dir.File("unit.img");
  const std::string other = dir.File("other.img");
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipFolder(dir.path() / "pack", dir.File("pack.zip"))) << "Debian's zip is needed";
  VolumeSavesSource source{SystemAccess()};
  for (const std::string& path : {image, other}) {
    kallowen::testing::WriteFileBytes(path, std::vector<std::uint8_t>(8u << 20, 0));
    ASSERT_TRUE(source.Format(ImageFileTarget(path), {}).ok());
  }
  ASSERT_TRUE(source.Import(ImageFileTarget(image), dir.File("pack.zip"), {}, {}).ok());

  ScriptedSavesDialogs dialogs;
  TSavesForm form(nullptr, source, dialogs, ImageFileTarget(image));
  form.show();
  ASSERT_TRUE(Idle(form));
  auto* tree = form.Get<QTreeWidget>(kSavesTree);
  auto* copy = form.Get<QPushButton>(kCopyButton);
  EXPECT_FALSE(copy->isEnabled());
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  ASSERT_TRUE(copy->isEnabled());

  QStringList offered;
  QPoint shownAt;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    poll.stop();
    shownAt = menu->pos();
    for (QAction* action : menu->actions()) offered << action->text();
    menu->setActiveAction(menu->actions().last());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll.start(10);
  dialogs.images.push_back(other);
  ClickAsUser(copy);
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(offered, QStringList{"Image file…"});
  EXPECT_EQ(shownAt.y(), copy->mapToGlobal(QPoint(0, copy->height())).y()) << "under the button";
  EXPECT_TRUE(dialogs.failures.empty()) << dialogs.failures.front();
  EXPECT_EQ(form.Get<QLabel>(kSavesLine)->text().toStdString(),
            "Copied Racing Game: 1 save to other.img. 501 blocks free (7.8 MiB), the check finds other.img consistent");
  EXPECT_TRUE(CheckVolume(other, SystemAccess()).Consistent());
  const SavesListing copied = source.List(ImageFileTarget(other));
  ASSERT_EQ(copied.games.size(), 1u);
  EXPECT_EQ(copied.games[0].name, "Racing Game");
  ASSERT_EQ(copied.games[0].saves.size(), 1u);
  EXPECT_EQ(copied.games[0].saves[0].name, "Career");
  EXPECT_EQ(dialogs.unexpected, 0);
}

TEST(Form1SavesMenu, OffersSavesOnlyWhenAWindowIsBoundAndOpensItForTheChosenDrive) {
  FixedDrives drives;
  drives.list = {{MakeDrive('f', "/nonexistent/f")}, 0};
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs, SystemAccess());
  // Tells the controller the window is showing without putting it on screen.
  form.Controller().Showing();
  auto* saves = form.Get<QAction>("Saves1");
  ASSERT_NE(saves, nullptr);
  EXPECT_FALSE(saves->isVisible());

  std::vector<std::string> opened;
  // The bound function receives the main window as parent and the chosen drive, or null when there
  // is none, which is recorded as an empty path.
  form.SetSavesWindow([&](QWidget* parent, const Drive* drive) {
    EXPECT_EQ(parent, &form);
    opened.push_back(drive != nullptr ? drive->volumePath : "");
  });
  EXPECT_TRUE(saves->isVisible());
  const QList<QAction*> order = form.Get<QMenuBar>(kForm1.menuName)->actions();
  EXPECT_EQ(order.indexOf(saves), 2);  // after "Exit" and "Info"
  // Triggers the command directly; the bound function runs before this returns, so `opened` can be
  // read at once.
  saves->trigger();
  EXPECT_EQ(opened, std::vector<std::string>{"/nonexistent/f"});
}

}  // namespace
}  // namespace kallowen::ui::testing
