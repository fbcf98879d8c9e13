// The drive panel and the "Flash Write" page, on drives backed by files and
// by loop devices.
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
#include "ui/qt/Unit1.h"
#include "ui/qt/drive_combo_box.h"
#include "volume/drive_ops.h"
#include "volume/geometry.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::FatxImage;
using kallowen::testing::PatternBytes;
using kallowen::testing::ReadFileBytes;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

constexpr std::size_t kStickBytes = 1 << 20;

std::vector<QString> ReportLines(const TForm1& form) {
  return {form.Label2->text(), form.Label3->text(), form.Label4->text(), form.Label5->text(),
          form.Label6->text()};
}

std::vector<bool> WriteButtonsEnabled(const TForm1& form) {
  return {form.Button6->isEnabled(), form.Button8->isEnabled(), form.Button9->isEnabled(),
          form.Button10->isEnabled()};
}

// What the panel shows for a FATX volume: the geometry, or the failure text
// in the first line with the others keeping `before`.
std::vector<QString> ExpectedGeometryLines(const std::string& volumePath,
                                           const std::vector<QString>& before) {
  const GeometryReport report = ShowGeometry(volumePath);
  if (!report.ok) return {"Cannot determine geometry", before[1], before[2], before[3], before[4]};
  std::vector<QString> lines;
  for (const std::string& line : report.lines) lines.push_back(QString::fromStdString(line));
  return lines;
}

// Chooses an entry from the drive list's drop-down, as a user does.
void ChooseDrive(TDriveComboBox* list, int index) {
  list->showPopup();
  QAbstractItemView* view = list->view();
  const QRect entry = view->visualRect(view->model()->index(index, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
}

class FlashWrite : public ::testing::Test {
 protected:
  // A window whose drive list holds `list`, shown: its first probe has run.
  TForm1& Show(DriveList list) {
    drives.list = std::move(list);
    form = std::make_unique<TForm1>(drives, dialogs);
    form->show();
    return *form;
  }

  std::string Stick(const std::string& name, const std::vector<std::uint8_t>& head) {
    std::vector<std::uint8_t> bytes = PatternBytes(kStickBytes, 3);
    std::copy(head.begin(), head.end(), bytes.begin());
    WriteFileBytes(dir.File(name), bytes);
    return dir.File(name);
  }

  void OpenImage(const std::vector<std::uint8_t>& image) {
    WriteFileBytes(dir.File("image.img"), image);
    dialogs.opens.push_back(dir.File("image.img"));
    ClickAsUser(form->Button12);
  }

  // Writes the opened image with each of the four buttons, checking each
  // time that exactly the expanded layout landed at the start of the volume.
  void ExpectEachCapacityWritten(const std::string& volumePath, const std::vector<std::uint8_t>& image) {
    const std::vector<std::pair<QPushButton*, StickCapacity>> writes{
        {form->Button6, StickCapacity::Mb32},
        {form->Button8, StickCapacity::Mb64},
        {form->Button9, StickCapacity::Mb128},
        {form->Button10, StickCapacity::Mb256},
    };
    for (const auto& [button, capacity] : writes) {
      SCOPED_TRACE(Megabytes(capacity));
      std::vector<std::uint8_t> expected = ReadFileBytes(volumePath);
      auto at = std::copy(image.begin(), image.begin() + HeadSize, expected.begin());
      at = std::fill_n(at, GapSize(capacity), std::uint8_t{0});
      std::copy(image.begin() + HeadSize, image.end(), at);
      ClickAsUser(button);
      EXPECT_EQ(ReadFileBytes(volumePath), expected);
    }
    EXPECT_EQ(form->Label1->text(), "Found FatX at Drive");  // success shows nothing
  }

  TempDir dir;
  FixedDrives drives;
  ScriptedDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

TEST_F(FlashWrite, ProbeOfEachKindOfDrive) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> head;  // none: the volume does not exist
    bool fatx;
  };
  const std::vector<Case> cases{
      {"FATX stick", FatxImage(0x2000), true},
      {"lower-case signature", {'f', 'a', 't', 'x'}, false},
      {"one byte off", {'F', 'A', 'T', 'Y'}, false},
      {"hard disk", PatternBytes(512), false},
      {"no medium", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string volume = c.head.empty() ? dir.File("absent") : Stick("stick", c.head);
    TForm1& shown = Show({{MakeDrive('f', volume, c.what)}, 0});
    if (c.fatx) {
      EXPECT_EQ(shown.Label1->text(), "Found FatX at Drive");
      EXPECT_EQ(WriteButtonsEnabled(shown), std::vector<bool>(4, true));
      EXPECT_EQ(ReportLines(shown),
                ExpectedGeometryLines(volume, {"Label2", "Label3", "Label4", "Label5", "Label6"}));
    } else {
      EXPECT_EQ(shown.Label1->text(), "NO FatX at Drive");
      EXPECT_EQ(WriteButtonsEnabled(shown), std::vector<bool>(4, false));
      EXPECT_EQ(ReportLines(shown), std::vector<QString>(5));
    }
  }
}

TEST_F(FlashWrite, NoDrivesAtAllShowNoFatx) {
  TForm1& shown = Show({});
  EXPECT_EQ(shown.Label1->text(), "NO FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(shown), std::vector<bool>(4, false));
}

TEST_F(FlashWrite, OnlyAnotherLetterProbesAgain) {
  const std::string disk = Stick("disk", PatternBytes(512));
  const std::string stick = Stick("stick", FatxImage(0x2000));
  TForm1& shown = Show({{MakeDrive('c', disk, "disk"), MakeDrive('f', stick, "stick")}, 0});
  ASSERT_EQ(shown.Label1->text(), "NO FatX at Drive");

  ChooseDrive(shown.DriveComboBox1, 1);
  EXPECT_EQ(shown.Label1->text(), "Found FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(shown), std::vector<bool>(4, true));

  // The same letter again: no probe, so the opened image stays.
  const std::vector<std::uint8_t> image = FatxImage(20000);
  OpenImage(image);
  ChooseDrive(shown.DriveComboBox1, 1);
  EXPECT_EQ(shown.Image().ImageSize(), 20000);
  EXPECT_EQ(shown.Label1->text(), "Found FatX at Drive");

  // Another letter probes, which replaces the image with the signature bytes.
  ChooseDrive(shown.DriveComboBox1, 0);
  EXPECT_EQ(shown.Label1->text(), "NO FatX at Drive");
  EXPECT_EQ(shown.Image().ImageSize(), 4);
  EXPECT_EQ(ReportLines(shown), std::vector<QString>(5));
}

TEST_F(FlashWrite, WritesEachCapacityOntoAFileBackedStick) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  Show({{MakeDrive('f', stick, "stick")}, 0});
  const std::vector<std::uint8_t> image = FatxImage(100000);
  OpenImage(image);
  ExpectEachCapacityWritten(stick, image);
}

TEST_F(FlashWrite, WritesEachCapacityOntoALoopDevice) {
  const std::string backing = Stick("stick", FatxImage(0x2000));
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, backing);
  TForm1& shown = Show({{MakeDrive('f', loop->path(), "loop")}, 0});
  EXPECT_EQ(shown.Label1->text(), "Found FatX at Drive");
  EXPECT_EQ(ReportLines(shown),
            ExpectedGeometryLines(loop->path(), {"Label2", "Label3", "Label4", "Label5", "Label6"}));

  const std::vector<std::uint8_t> image = FatxImage(100000);
  OpenImage(image);
  ExpectEachCapacityWritten(loop->path(), image);
}

TEST_F(FlashWrite, WriteBeforeOpeningAnImageIsRefusedAndWritesNothing) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  TForm1& shown = Show({{MakeDrive('f', stick, "stick")}, 0});
  const std::vector<std::uint8_t> before = ReadFileBytes(stick);
  for (QPushButton* button : {shown.Button6, shown.Button8, shown.Button9, shown.Button10}) {
    ClickAsUser(button);
  }
  EXPECT_EQ(shown.Label1->text(), "Open an image first");
  EXPECT_EQ(ReadFileBytes(stick), before);
}

TEST_F(FlashWrite, StickThatCannotBeOpenedShowsFileError) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  TForm1& shown = Show({{MakeDrive('f', stick, "stick")}, 0});
  OpenImage(FatxImage(20000));
  std::filesystem::remove(stick);  // pulled out after the probe
  ClickAsUser(shown.Button8);
  EXPECT_EQ(shown.Label1->text(), "File Error");
  EXPECT_FALSE(std::filesystem::exists(stick));
}

TEST_F(FlashWrite, HiddenDumpCopiesTheFirstBytesOfTheDrive) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  TForm1& shown = Show({{MakeDrive('f', stick, "stick")}, 0});
  EXPECT_FALSE(shown.Button7->isVisible());

  dialogs.saves.push_back(dir.File("dump.bin"));
  shown.Button7Click();
  const std::vector<std::uint8_t> volume = ReadFileBytes(stick);
  EXPECT_EQ(ReadFileBytes(dir.File("dump.bin")),
            std::vector<std::uint8_t>(volume.begin(), volume.begin() + DumpSize));

  dialogs.saves.push_back(dir.File("missing-folder/dump.bin"));
  shown.Button7Click();
  EXPECT_EQ(shown.Label1->text(), "File Error");
}

}  // namespace
}  // namespace kallowen::ui::testing
