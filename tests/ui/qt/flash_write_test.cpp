// SPDX-License-Identifier: GPL-3.0-or-later
// The drive panel and the "Flash Write" page as a user works them: the
// opened drive list, real clicks and keys, a loop device as the stick. What
// each handler does is tested with a fake view in tests/ui/forms.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "core/capacity.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"
#include "ui/forms/form1_description.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::FatxImage;
using kallowen::testing::PatternBytes;
using kallowen::testing::ReadFileBytes;
using kallowen::testing::ReadRange;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;
constexpr auto Expanded = kallowen::testing::ExpandedLayoutOf;

constexpr std::size_t kStickBytes = kallowen::testing::kStickFileBytes;

class FlashWrite : public ::testing::Test {
 protected:
  // A window whose drive list holds `list`, shown: its first probe has run.
  TForm1& Show(DriveList list) {
    drives.list = std::move(list);
    form = std::make_unique<TForm1>(drives, dialogs, SystemAccess());
    form->show();
    return *form;
  }

  std::string Stick(const std::string& name, const std::vector<std::uint8_t>& head) {
    return kallowen::testing::MakeStickFile(dir, name, head);
  }

  QString Status() const { return form->Get<QLabel>(kStatusLine)->text(); }
  QPushButton* Button(const char* name) const { return form->Get<QPushButton>(name); }

  std::vector<bool> WriteButtonsEnabled() const {
    std::vector<bool> states;
    for (std::string_view name : kWriteButtons) states.push_back(form->Get<QPushButton>(name)->isEnabled());
    return states;
  }

  TempDir dir;
  FixedDrives drives;
  ScriptedDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

TEST_F(FlashWrite, ChoosingFromTheOpenedListProbesOnlyAnotherLetter) {
  const std::string disk = Stick("disk", PatternBytes(512));
  const std::string stick = Stick("stick", FatxImage(0x2000));
  TForm1& shown = Show({{MakeDrive('c', disk, "disk"), MakeDrive('f', stick, "stick")}, 0});
  auto* list = shown.Get<TDriveComboBox>(kDriveList);
  ASSERT_EQ(Status(), "NO FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(), std::vector<bool>(4, false));

  ChooseDrive(list, 1);
  EXPECT_EQ(Status(), "Found FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(), std::vector<bool>(4, true));

  // The same letter again: no probe, so the opened image stays.
  WriteFileBytes(dir.File("image.img"), FatxImage(20000));
  dialogs.opens.push_back(dir.File("image.img"));
  ClickAsUser(Button("Button12"));
  ChooseDrive(list, 1);
  EXPECT_EQ(shown.Image().ImageSize(), 20000);

  ChooseDrive(list, 0);
  EXPECT_EQ(Status(), "NO FatX at Drive");
  EXPECT_EQ(shown.Image().ImageSize(), 4);  // the probe replaced it
}

// The geometry panel reads as the form describes it, as in the Windows window:
// the start-up probe finding FATX where the geometry query fails (a file has
// none) changes only the first line, so the others keep their initial texts;
// a drive without FATX empties all five.
TEST_F(FlashWrite, GeometryPanelKeepsItsInitialTextsWhenOnlyTheQueryFails) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  const std::string disk = Stick("disk", PatternBytes(512));
  TForm1& shown = Show({{MakeDrive('f', stick, "stick"), MakeDrive('c', disk, "disk")}, 0});
  const auto lines = [&] {
    std::vector<QString> texts;
    for (std::string_view line : kReportLines) texts.push_back(shown.Get<QLabel>(line)->text());
    return texts;
  };
  ASSERT_EQ(Status(), "Found FatX at Drive");
  EXPECT_EQ(lines(), (std::vector<QString>{"Cannot determine geometry", "Label3", "Label4", "Label5", "Label6"}));
  for (std::string_view line : kReportLines) EXPECT_TRUE(shown.Get<QLabel>(line)->isVisible()) << line;

  ChooseDrive(shown.Get<TDriveComboBox>(kDriveList), 1);
  EXPECT_EQ(Status(), "NO FatX at Drive");
  EXPECT_EQ(lines(), std::vector<QString>(5, ""));
}

// One write end to end, onto a block device: the button whose layout suits
// the 64 MiB stick writes it; another shows "File Error" and writes nothing.
// Which button takes which capacity, on each size of stick, is the
// controller's table.
TEST_F(FlashWrite, ClickWritesTheSuitingLayoutOntoALoopDeviceAndRefusesAnother) {
  const std::string backing = Stick("stick", FatxImage(0x2000));
  std::filesystem::resize_file(backing, 64 << 20);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, backing);
  TForm1& shown = Show({{MakeDrive('f', loop->path(), "loop")}, 0});
  EXPECT_EQ(Status(), "Found FatX at Drive");
  const GeometryReport report = ShowGeometry(loop->path(), SystemAccess());
  for (std::size_t i = 0; i < (report.ok ? kReportLines.size() : 1); ++i) {
    EXPECT_EQ(shown.Get<QLabel>(kReportLines[i])->text().toStdString(), report.lines[i]);
  }

  const std::vector<std::uint8_t> image = FatxImage(100000);
  WriteFileBytes(dir.File("image.img"), image);
  dialogs.opens.push_back(dir.File("image.img"));
  ClickAsUser(Button("Button12"));

  const std::vector<std::uint8_t> before = ReadRange(loop->path(), 0, kStickBytes);
  ClickAsUser(Button("Button10"));  // the 256 MB layout
  EXPECT_EQ(Status(), "File Error");
  EXPECT_EQ(ReadRange(loop->path(), 0, kStickBytes), before);

  std::vector<std::uint8_t> expected = before;
  const std::vector<std::uint8_t> layout = Expanded(image, GapSize(StickCapacity::Mb64));
  std::copy(layout.begin(), layout.end(), expected.begin());
  ClickAsUser(Button("Button8"));
  EXPECT_EQ(ReadRange(loop->path(), 0, kStickBytes), expected);
  EXPECT_EQ(Status(), "File Error") << "success shows nothing: the line keeps its text";
}

TEST_F(FlashWrite, EnterOnAFocusedButtonPressesIt) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  TForm1& shown = Show({{MakeDrive('f', stick, "stick")}, 0});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  const std::vector<std::uint8_t> image = FatxImage(30000);
  WriteFileBytes(dir.File("image.img"), image);

  // Return on "Open 32 MB image", the keypad's Enter on "Write to 32 MB Stick"
  // (the layout that suits a stick of 1 MiB).
  dialogs.opens.push_back(dir.File("image.img"));
  Button("Button12")->setFocus();
  QTest::keyClick(Button("Button12"), Qt::Key_Return);
  EXPECT_EQ(shown.Image().ImageSize(), 30000);

  // The button ran: the stick changed (what it holds now is the write's own test).
  const std::vector<std::uint8_t> before = ReadFileBytes(stick);
  Button("Button6")->setFocus();
  QTest::keyClick(Button("Button6"), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_NE(ReadFileBytes(stick), before);
  EXPECT_EQ(dialogs.unexpected, 0);

  // Enter on the panel's "Close" closes the window.
  Button("Button11")->setFocus();
  QTest::keyClick(Button("Button11"), Qt::Key_Return);
  EXPECT_TRUE(shown.Controller().Closed());
  EXPECT_FALSE(shown.isVisible());
}

}  // namespace
}  // namespace kallowen::ui::testing
