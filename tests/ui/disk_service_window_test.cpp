// The window's path through the system's disk service, as a user who may not
// open the stick's device node: the same opener the program installs. Runs
// only inside the end-to-end stage scripts/test.d/udisks.sh, which starts the
// services, lets this user open a 64 MiB loop-device stick through polkit,
// runs this program as that user and checks the stick's bytes afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixtures.h"
#include "ui/Unit1.h"
#include "ui/drive_combo_box.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::PatternBytes;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

void ChooseDrive(TDriveComboBox* list, int index) {
  list->showPopup();
  QAbstractItemView* view = list->view();
  const QRect entry = view->visualRect(view->model()->index(index, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
}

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
  TForm1 form(drives, dialogs);
  form.show();
  ASSERT_EQ(form.Label1->text(), "NO FatX at Drive");

  ChooseDrive(form.DriveComboBox1, 1);
  EXPECT_EQ(form.Label1->text(), "Found FatX at Drive");
  // The geometry query opens the device the same way: a 64 MiB stick at the
  // default 255 heads and 63 sectors per track.
  EXPECT_EQ(form.Label2->text(), "Cylinders = 8");

  dialogs.opens.push_back(image);
  ClickAsUser(form.Button12);
  ClickAsUser(form.Button8);  // 64 MB; the stage compares the stick's bytes
  EXPECT_EQ(form.Label1->text(), "Found FatX at Drive") << "a failed write shows File Error";
  EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
