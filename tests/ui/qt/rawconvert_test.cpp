// SPDX-License-Identifier: GPL-3.0-or-later
// The "Rawconvert" page through real clicks, and an exception in a handler.
// What each handler does is tested with a fake view in tests/ui/forms.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>

#include "core/capacity.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "ui/qt/Unit1.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::FatxImage;
using kallowen::testing::ReadFileBytes;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;
constexpr auto Expanded = kallowen::testing::ExpandedLayoutOf;

std::vector<std::uint8_t> ImageBytes(const TForm1& form) {
  const auto bytes = form.Image().Bytes();
  return {bytes.begin(), bytes.end()};
}

class Rawconvert : public ::testing::Test {
 protected:
  Rawconvert() : image(FatxImage(40000)) {
    WriteFileBytes(dir.File("stick32.img"), image);
    form.show();
    form.Get<QTabWidget>("PageControl1")->setCurrentWidget(form.Get<QWidget>("TabSheet1"));
  }

  void OpenImage() {
    dialogs.opens.push_back(dir.File("stick32.img"));
    ClickAsUser(form.Get<QPushButton>("Button1"));
  }

  TempDir dir;
  std::vector<std::uint8_t> image;
  FixedDrives drives;  // none: the status line reads "NO FatX at Drive"
  ScriptedDialogs dialogs;
  TForm1 form{drives, dialogs, SystemAccess()};
};

TEST_F(Rawconvert, ClicksOpenAndSaveEachCapacity) {
  OpenImage();
  ASSERT_EQ(ImageBytes(form), image);
  const std::vector<std::pair<const char*, StickCapacity>> saves{
      {"Button2", StickCapacity::Mb64},
      {"Button3", StickCapacity::Mb128},
      {"Button4", StickCapacity::Mb256},
  };
  // Which capacity each button saves: the file's length tells it; the
  // layout's bytes are the engine's to check, here once end to end.
  for (const auto& [button, capacity] : saves) {
    SCOPED_TRACE(button);
    const std::string target = dir.File(std::string(button) + ".img");
    dialogs.saves.push_back(target);
    ClickAsUser(form.Get<QPushButton>(button));
    EXPECT_EQ(std::filesystem::file_size(target), image.size() + GapSize(capacity));
  }
  EXPECT_EQ(ReadFileBytes(dir.File("Button4.img")), Expanded(image, GapSize(StickCapacity::Mb256)));
  dialogs.saves.push_back(dir.File("missing-folder/out.img"));
  ClickAsUser(form.Get<QPushButton>("Button3"));
  EXPECT_EQ(form.Get<QLabel>("Label1")->text(), "File Error");
  EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(Rawconvert, ExceptionInAHandlerIsShownAndTheWindowStaysOpen) {
  dialogs.fault = "the dialog broke";
  ModalCloser closer;
  ClickAsUser(form.Get<QPushButton>("Button1"));  // returns once the message box is closed
  EXPECT_TRUE(closer.closed);
  EXPECT_EQ(closer.text, "the dialog broke");
  EXPECT_TRUE(form.isVisible());

  OpenImage();  // and the window goes on working
  EXPECT_EQ(ImageBytes(form), image);
}

}  // namespace
}  // namespace kallowen::ui::testing
