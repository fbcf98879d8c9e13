// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the system's disk service: who may be asked for a password
// when, and the window's path through the service as a user who may not open
// the stick's device node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "tests/volume/fake_opener.h"
#include "ui/forms/form1_description.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/application_setup.h"
#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::FatxImage;
using kallowen::testing::PatternBytes;
using kallowen::testing::CountingOpener;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

QString Status(const TForm1& form) { return form.Get<QLabel>(kStatusLine)->text(); }

// Whether the disk service could have asked the user for a password, for
// each volume open since the last look.
std::vector<bool> Take(CountingOpener& opener) { return std::exchange(opener.mayAsk, {}); }

TEST(DiskServiceAsking, OnlyTheUsersOwnActionsMayAskForAPassword) {
  TempDir dir;
  WriteFileBytes(dir.File("stick"), FatxImage(0x20000));
  WriteFileBytes(dir.File("disk"), PatternBytes(4096));
  WriteFileBytes(dir.File("image.img"), FatxImage(20000));
  CountingOpener opener;
  FixedDrives drives;
  drives.list = {{MakeDrive('c', dir.File("stick"), "stick"), MakeDrive('f', dir.File("disk"), "disk")}, 0};
  ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs, opener.Context(/*mayAsk=*/true));  // as the window's own context lets it

  form.show();  // the start-up probe of the current folder's drive, usually the system disk
  ASSERT_EQ(Status(form), "Found FatX at Drive");
  const std::vector<bool> startUp = Take(opener);
  EXPECT_FALSE(startUp.empty());
  EXPECT_EQ(startUp, std::vector<bool>(startUp.size(), false)) << "the start-up probe asks nobody";

  const struct {
    const char* what;
    std::function<void()> act;
  } actions[] = {
      {"choosing a drive", [&] { ChooseDrive(form.Get<TDriveComboBox>(kDriveList), 1); }},
      {"choosing the stick again", [&] { ChooseDrive(form.Get<TDriveComboBox>(kDriveList), 0); }},
      {"writing", [&] {
         dialogs.opens.push_back(dir.File("image.img"));
         ClickAsUser(form.Get<QPushButton>("Button12"));
         ClickAsUser(form.Get<QPushButton>("Button6"));  // the layout that suits the 128 KiB stick
       }},
      {"dumping", [&] {
         dialogs.saves.push_back(dir.File("dump.bin"));
         form.Controller().Button7Click();  // the button is hidden
       }},
  };
  for (const auto& action : actions) {
    SCOPED_TRACE(action.what);
    action.act();
    const std::vector<bool> opens = Take(opener);
    EXPECT_FALSE(opens.empty());
    EXPECT_EQ(opens, std::vector<bool>(opens.size(), true)) << "the user's own action may ask";
  }
  EXPECT_EQ(Status(form), "Found FatX at Drive");
  EXPECT_EQ(dialogs.unexpected, 0);
}

// Through the context the program builds for its windows, as a user who may
// not open the stick's node. Runs only inside the end-to-end stage
// scripts/test.d/udisks.sh, which starts the services, lets this user open a
// 64 MiB loop-device stick through polkit, runs this program as that user and
// checks the stick's bytes.
TEST(DiskServiceWindow, ProbesAndWritesAStickTheUserCannotOpenItself) {
  const char* stick = std::getenv("KALLOWEN_E2E_STICK");
  const char* image = std::getenv("KALLOWEN_E2E_IMAGE");
  if (stick == nullptr || image == nullptr) {
    GTEST_SKIP() << "runs only in the disk service's end-to-end stage, scripts/test.d/udisks.sh";
  }
  ASSERT_NE(::access(stick, R_OK), 0) << "this user may open " << stick << " itself: that proves nothing";

  TempDir dir;
  WriteFileBytes(dir.File("disk"), PatternBytes(4096));
  FixedDrives drives;
  drives.list = {{MakeDrive('c', dir.File("disk"), "disk"), MakeDrive('f', stick, "stick")}, 0};
  ScriptedDialogs dialogs;
  WindowAccess access;
  TForm1 form(drives, dialogs, access.Context());
  form.show();
  ASSERT_EQ(Status(form), "NO FatX at Drive");

  ChooseDrive(form.Get<TDriveComboBox>(kDriveList), 1);
  EXPECT_EQ(Status(form), "Found FatX at Drive");
  // The geometry query opens the device the same way: a 64 MiB stick at the
  // default 255 heads and 63 sectors per track.
  EXPECT_EQ(form.Get<QLabel>(kReportLines[0])->text(), "Cylinders = 8");

  dialogs.opens.push_back(image);
  ClickAsUser(form.Get<QPushButton>("Button12"));
  ClickAsUser(form.Get<QPushButton>("Button8"));  // 64 MB; the stage compares the stick's bytes
  EXPECT_EQ(Status(form), "Found FatX at Drive") << "a failed write shows File Error";
  EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
