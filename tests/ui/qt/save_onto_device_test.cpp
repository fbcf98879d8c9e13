// SPDX-License-Identifier: GPL-3.0-or-later
// The "Rawconvert" page's Save aimed at a drive: refused with "File Error",
// the drive left as it was. Writing onto a stick is the "Flash Write" page's.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "ui/qt/Unit1.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::FatxImage;
using kallowen::testing::PatternBytes;
using kallowen::testing::ReadFileBytes;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

TEST(SaveOntoDevice, ShowsFileErrorAndLeavesTheDriveAsItWas) {
  TempDir dir;
  const std::vector<std::uint8_t> before = PatternBytes(1 << 20, 4);
  WriteFileBytes(dir.File("stick"), before);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("stick"));
  WriteFileBytes(dir.File("stick32.img"), FatxImage(40000));

  FixedDrives drives;  // none listed: the device is reached only through the save dialog
  ScriptedDialogs dialogs;
  TForm1 form{drives, dialogs, SystemAccess()};
  form.show();
  form.Get<QTabWidget>("PageControl1")->setCurrentWidget(form.Get<QWidget>("TabSheet1"));
  dialogs.opens.push_back(dir.File("stick32.img"));
  ClickAsUser(form.Get<QPushButton>("Button1"));
  ASSERT_EQ(form.Image().ImageSize(), 40000);

  dialogs.saves.push_back(loop->path());
  ClickAsUser(form.Get<QPushButton>("Button2"));
  EXPECT_EQ(form.Get<QLabel>("Label1")->text(), "File Error");
  EXPECT_EQ(ReadFileBytes(loop->path()), before);
  EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
