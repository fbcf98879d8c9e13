// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up as the program runs it: the disclaimer first, the main window
// only after "AGREE", and the ways the program ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/start_up.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::PatternBytes;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

// isVisible() turns true as soon as show() is called, so it does not prove that anything is on the
// screen. The native window may not exist yet, hence the null check before isExposed() is asked.
bool Exposed(QWidget& window) {
  return window.isVisible() && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
}

// Counts the times a widget is shown.
class ShowCounter final : public QObject {
 public:
  // The watched widget is also the parent, so it deletes the counter and callers need not.
  explicit ShowCounter(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    // False passes the event on, so the widget still handles its own show.
    return false;
  }
};

// Clicks the middle of the command's rectangle in the bar. actionGeometry() knows only the bar's
// own entries, so the command has to sit directly in the menu bar and not in a submenu.
void ClickMenuCommand(TForm1& form, const char* command) {
  auto* menu = form.Get<QMenuBar>("MainMenu1");
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form.Get<QAction>(command)).center());
}

// A hard disk without FATX as the only drive; the tests here need no stick.
class StartUp : public ::testing::Test {
 protected:
  StartUp() {
    WriteFileBytes(dir.File("disk"), PatternBytes(4096));
    drives.list = {{MakeDrive('c', dir.File("disk"), "disk")}, 0};
  }
  // Declared first and so destroyed last: the drive list below names a file in this folder.
  TempDir dir;
  FixedDrives drives;
  ScriptedDialogs dialogs;
  // For tests that call RunForms once. Steps never goes back to its first step, so the tests that
  // loop make a new one for each round.
  Steps steps;
};

TEST_F(StartUp, DisclaimerComesFirstAndAgreeAppearsAtTheFirstTick) {
  // A shorter interval than the form's 5000 ms, which form_definition_test
  // holds the built timer to; long enough for the box to be shown before it.
  constexpr int kAgreeDelayMs = 1000;
  // RunForms returns only when the program has ended. The callback runs before that with both
  // forms built, so it can check the initial state but has to queue whatever needs a window on the
  // screen.
  RunForms(drives, dialogs, SystemAccess(), [&](TForm1& form, TAboutBox& box) {
    EXPECT_FALSE(box.isVisible());        // created hidden,
    EXPECT_TRUE(box.Get<QTimer>("Timer1")->isActive());  // already counting
    EXPECT_EQ(box.Get<QTimer>("Timer1")->interval(), kAgreeDelayMs);
    steps
        .When("the disclaimer is on the screen", [&] { return Exposed(box); },
              [&] {
                EXPECT_FALSE(form.isVisible());
                EXPECT_EQ(form.Get<QLabel>("Label1")->text(), "NO FatX at Drive");  // the first probe came before
                EXPECT_FALSE(box.Get<QPushButton>("OKButton")->isVisible());
                // Neither Enter (the default button is hidden) nor Esc gets past it.
                QTest::keyClick(&box, Qt::Key_Return);
                QTest::keyClick(&box, Qt::Key_Escape);
                EXPECT_TRUE(box.isVisible());
                // Rejected is also the result a dialog starts with, so this shows that Return did
                // not accept the box. That Esc did not close it is shown by the visibility check
                // above.
                EXPECT_EQ(box.result(), QDialog::Rejected);
                // Enter in the text box starts a new line there.
                auto* memo = box.Get<QPlainTextEdit>("Memo1");
                // Compared with the count before the key, so the test does not depend on the
                // length of the disclaimer's text.
                const int blocks = memo->blockCount();
                memo->setFocus();
                QTest::keyClick(memo, Qt::Key_Return);
                EXPECT_EQ(memo->blockCount(), blocks + 1);
                EXPECT_TRUE(box.isVisible());
              })
        .When("the first tick shows AGREE", [&] { return box.Get<QPushButton>("OKButton")->isVisible(); },
              [&] {
                EXPECT_TRUE(box.isVisible());
                EXPECT_FALSE(form.isVisible());
                ClickAsUser(box.Get<QPushButton>("OKButton"));
              })
        .When("the main window is on the screen", [&] { return Exposed(form); },
              [&] {
                EXPECT_FALSE(box.isVisible());
                EXPECT_EQ(form.frameGeometry().center(), form.screen()->availableGeometry().center());
                EXPECT_EQ(form.Get<QTabWidget>("PageControl1")->currentWidget(), form.Get<QWidget>("TabSheet2"));
                // Closes the main window, which lets RunForms return.
                ClickAsUser(form.Get<QPushButton>("Button11"));
              });
    steps.Start();
  }, kAgreeDelayMs);
  // A step that times out also makes RunForms return, so coming back from it is not enough to show
  // that the whole sequence ran.
  EXPECT_TRUE(steps.Done());
}

TEST_F(StartUp, NoOrClosingTheDisclaimerEndsTheProgramBeforeTheMainWindowShows) {
  const std::vector<std::pair<const char*, std::function<void(TAboutBox&)>>> ways{
      {"NO", [](TAboutBox& box) { ClickAsUser(box.Get<QPushButton>("Button1")); }},
      {"a close from the window manager", [](TAboutBox& box) { box.windowHandle()->close(); }},
  };
  for (const auto& [way, decline] : ways) {
    SCOPED_TRACE(way);
    Steps steps;
    // Starts at -1 so that the check for 0 fails if Closed is never emitted; starting at 0 would
    // let that case pass.
    int mainWindowShows = -1;
    bool releasedOnClose = false;
    RunForms(drives, dialogs, SystemAccess(), [&](TForm1& form, TAboutBox& box) {
      // The pointer is captured by value below because this local is gone by the time Closed is
      // emitted. The counter itself lives as long as the form.
      auto* counter = new ShowCounter(form);
      QObject::connect(&form, &TForm1::Closed, [&, counter] {
        // Read inside the signal handler, while the form can still be reached; after RunForms only
        // the copied values are left to check.
        releasedOnClose = form.Image().IsEmpty();
        mainWindowShows = counter->shows;
      });
      steps.When("the disclaimer is on the screen", [&] { return Exposed(box); }, [&] {
        // The image has to hold something at this point, or finding it empty on Closed would say
        // nothing about its release.
        EXPECT_EQ(form.Image().ImageSize(), 4);  // the probe's bytes
        decline(box);
      });
      steps.Start();
    });
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(mainWindowShows, 0);
    EXPECT_TRUE(releasedOnClose);
  }
}

TEST_F(StartUp, CloseExitAndTheCloseBoxEndTheProgram) {
  const std::vector<std::pair<const char*, std::function<void(TForm1&)>>> ways{
      {"Close on Rawconvert",
       [](TForm1& form) {
         // The main window opens on TabSheet2, and ClickAsUser refuses a button on a page that is
         // not showing.
         form.Get<QTabWidget>("PageControl1")->setCurrentWidget(form.Get<QWidget>("TabSheet1"));
         ClickAsUser(form.Get<QPushButton>("Button5"));
       }},
      {"Close in the drive panel", [](TForm1& form) { ClickAsUser(form.Get<QPushButton>("Button11")); }},
      {"Exit", [](TForm1& form) { ClickMenuCommand(form, "Exit1"); }},
      {"the close box", [](TForm1& form) { form.windowHandle()->close(); }},
  };
  for (const auto& [way, end] : ways) {
    SCOPED_TRACE(way);
    Steps steps;
    bool releasedOnClose = false;
    // No delay is passed, so the timer keeps its default interval and the steps below call the
    // tick themselves.
    RunForms(drives, dialogs, SystemAccess(), [&](TForm1& form, TAboutBox& box) {
      QObject::connect(&form, &TForm1::Closed, [&] { releasedOnClose = form.Image().IsEmpty(); });
      steps
          .When("the disclaimer is on the screen", [&] { return Exposed(box); },
                [&] {
                  // OKButton stays hidden until a tick, and ClickAsUser would report a failure
                  // instead of clicking it.
                  box.Controller().Timer1Timer();  // the tick, without waiting for it
                  ClickAsUser(box.Get<QPushButton>("OKButton"));
                })
          .When("the main window is on the screen", [&] { return Exposed(form); },
                [&] { end(form); });
      steps.Start();
    });
    EXPECT_TRUE(steps.Done());
    EXPECT_TRUE(releasedOnClose);
  }
}

TEST_F(StartUp, InfoAfterAgreeingShowsAgreeAtOnceAndNoStillEnds) {
  bool closed = false;
  RunForms(drives, dialogs, SystemAccess(), [&](TForm1& form, TAboutBox& box) {
    QObject::connect(&form, &TForm1::Closed, [&] { closed = true; });
    steps
        .When("the disclaimer is on the screen", [&] { return Exposed(box); },
              [&] {
                box.Controller().Timer1Timer();
                ClickAsUser(box.Get<QPushButton>("OKButton"));
              })
        .When("the main window is on the screen", [&] { return Exposed(form) && !box.isVisible(); },
              [&] { ClickMenuCommand(form, "Info1"); })
        .When("the disclaimer is back", [&] { return Exposed(box); },
              [&] {
                // No tick is called for this second showing: the button must still be visible from
                // the first one.
                EXPECT_TRUE(box.Get<QPushButton>("OKButton")->isVisible());
                EXPECT_TRUE(form.isVisible());
                // Unlike in the test that declines at start-up, the main window is already open
                // here, and NO has to close it as well.
                ClickAsUser(box.Get<QPushButton>("Button1"));
              });
    steps.Start();
  });
  EXPECT_TRUE(steps.Done());
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace kallowen::ui::testing
