// The "Rawconvert" page: opening an image and saving it expanded, with the
// texts the status line shows.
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
using kallowen::testing::PatternBytes;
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
    form.PageControl1->setCurrentWidget(form.TabSheet1);
  }

  void OpenImage() {
    dialogs.opens.push_back(dir.File("stick32.img"));
    ClickAsUser(form.Button1);
  }

  TempDir dir;
  std::vector<std::uint8_t> image;
  FixedDrives drives;  // none: the status line reads "NO FatX at Drive"
  ScriptedDialogs dialogs;
  TForm1 form{drives, dialogs};
};

TEST_F(Rawconvert, OpenedImageSavesForEachCapacity) {
  OpenImage();
  ASSERT_EQ(ImageBytes(form), image);

  const std::vector<std::pair<QPushButton*, StickCapacity>> saves{
      {form.Button2, StickCapacity::Mb64},
      {form.Button3, StickCapacity::Mb128},
      {form.Button4, StickCapacity::Mb256},
  };
  for (const auto& [button, capacity] : saves) {
    SCOPED_TRACE(Megabytes(capacity));
    const std::string target = dir.File(std::to_string(Megabytes(capacity)) + ".img");
    dialogs.saves.push_back(target);
    ClickAsUser(button);
    EXPECT_EQ(ReadFileBytes(target), Expanded(image, GapSize(capacity)));
    EXPECT_EQ(ImageBytes(form), image);  // saved again and again from the same image
  }
  EXPECT_EQ(form.Label1->text(), "NO FatX at Drive");  // success shows nothing
  EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(Rawconvert, SavingOverAnExistingFileReplacesItWithoutAQuestion) {
  OpenImage();
  const std::string target = dir.File("old.img");
  WriteFileBytes(target, PatternBytes(200000, 9));  // longer than what replaces it
  dialogs.saves.push_back(target);
  ClickAsUser(form.Button2);
  EXPECT_EQ(ReadFileBytes(target), Expanded(image, GapSize(StickCapacity::Mb64)));
}

TEST_F(Rawconvert, CancellingADialogChangesNothing) {
  OpenImage();
  const QString status = form.Label1->text();

  dialogs.opens.push_back(std::nullopt);
  ClickAsUser(form.Button1);
  EXPECT_EQ(ImageBytes(form), image);

  for (QPushButton* save : {form.Button2, form.Button3, form.Button4}) {
    dialogs.saves.push_back(std::nullopt);
    ClickAsUser(save);
  }
  EXPECT_EQ(ImageBytes(form), image);
  EXPECT_EQ(form.Label1->text(), status);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // the source only
  EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(Rawconvert, UnwritableTargetShowsFileErrorWhichALaterSuccessKeeps) {
  OpenImage();
  dialogs.saves.push_back(dir.File("missing-folder/out.img"));
  ClickAsUser(form.Button3);
  EXPECT_EQ(form.Label1->text(), "File Error");

  dialogs.saves.push_back(dir.File("out.img"));
  ClickAsUser(form.Button3);
  EXPECT_EQ(ReadFileBytes(dir.File("out.img")), Expanded(image, GapSize(StickCapacity::Mb128)));
  EXPECT_EQ(form.Label1->text(), "File Error");
}

TEST_F(Rawconvert, SavingBeforeOpeningAnImageIsRefusedAndWritesNothing) {
  dialogs.saves.push_back(dir.File("out.img"));
  ClickAsUser(form.Button2);
  EXPECT_EQ(form.Label1->text(), "Open an image first");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.img")));

  // An image that cannot be read leaves the working image empty, silently.
  OpenImage();
  dialogs.opens.push_back(dir.File("no-such.img"));
  ClickAsUser(form.Button1);
  EXPECT_TRUE(form.Image().IsEmpty());
  dialogs.saves.push_back(dir.File("out.img"));
  ClickAsUser(form.Button4);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.img")));
}

TEST_F(Rawconvert, ExceptionInAHandlerIsShownAndTheWindowStaysOpen) {
  dialogs.fault = "the dialog broke";
  ModalCloser closer;
  ClickAsUser(form.Button1);  // returns once the message box is closed
  EXPECT_TRUE(closer.closed);
  EXPECT_EQ(closer.text, "the dialog broke");
  EXPECT_TRUE(form.isVisible());

  OpenImage();  // and the window goes on working
  EXPECT_EQ(ImageBytes(form), image);
}

}  // namespace
}  // namespace kallowen::ui::testing
