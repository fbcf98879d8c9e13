// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up order, the disclaimer's rules and the ways the program ends,
// on the real windows driven by messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/ui/win32/window_driver.h"
#include "ui/forms/about_box_description.h"
#include "ui/forms/form1_description.h"

namespace kallowen::testing {
namespace {

// Long enough that "AGREE" cannot appear during a test that needs it hidden.
constexpr int kNeverMs = 600000;
// Short enough to keep the run short.
constexpr int kSoonMs = 150;

HWND Agree(const ProgramRun& run) { return ControlOf(run.AboutBox(), ui::kAboutBox, ui::kAgreeButton); }
HWND No(const ProgramRun& run) { return ControlOf(run.AboutBox(), ui::kAboutBox, "Button1"); }
HWND Form1Control(const ProgramRun& run, std::string_view name) { return ControlOf(run.Form1(), ui::kForm1, name); }

// One drive, a file without FATX: the first probe must have run before the disclaimer.
DriveList OneDrive(const TempDir& dir) {
  WriteFileBytes(dir.File("disk.img"), PatternBytes(8192));
  DriveList list;
  list.drives = {DriveEntry('c', dir.File("disk.img"), "SYSTEM")};
  list.initial = 0;
  return list;
}

TEST(Win32StartUp, DisclaimerFirstThenTheMainWindowAfterAgree) {
  TempDir dir;
  ProgramRun run(OneDrive(dir), kSoonMs);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.AboutBox()) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(run.Form1())) << "the main window waits for the disclaimer";
  EXPECT_EQ(TextOf(Form1Control(run, ui::kStatusLine)), ui::kNoFatx) << "the first probe runs before the disclaimer";

  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(Agree(run)) != FALSE; })) << "AGREE at the first tick";
  EXPECT_FALSE(IsWindowVisible(run.Form1()));
  Click(Agree(run));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.Form1()) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(run.AboutBox()));
  EXPECT_TRUE(IsWindowEnabled(run.Form1()));
  EXPECT_FALSE(run.Ended());
}

// Before the first tick the dialog can only be declined: no key and no
// command the dialog manager sends for Enter or Esc gets past it.
struct KeyCase {
  const char* name;
  UINT message;
  WPARAM wParam;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Win32DisclaimerBeforeTheTick : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Win32DisclaimerBeforeTheTick, DoesNotLetThrough) {
  TempDir dir;
  ProgramRun run(OneDrive(dir), kNeverMs);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.AboutBox()) != FALSE; }));
  const KeyCase& c = GetParam();
  HWND focus = ControlOf(run.AboutBox(), ui::kAboutBox, "Memo1");  // where the dialog puts the focus
  if (c.message == WM_COMMAND) {
    PostMessageW(run.AboutBox(), WM_COMMAND, c.wParam, 0);
  } else {
    PostKey(focus, c.wParam);
  }
  // A round trip through the program's queue: the posted messages are handled by now.
  SendMessageW(run.AboutBox(), WM_NULL, 0, 0);
  Sleep(100);
  SendMessageW(run.AboutBox(), WM_NULL, 0, 0);

  EXPECT_TRUE(IsWindowVisible(run.AboutBox()));
  EXPECT_FALSE(IsWindowVisible(Agree(run)));
  EXPECT_FALSE(IsWindowVisible(run.Form1()));
  EXPECT_FALSE(run.Ended());
}

INSTANTIATE_TEST_SUITE_P(Keys, Win32DisclaimerBeforeTheTick,
                         ::testing::Values(KeyCase{"Enter", WM_KEYDOWN, VK_RETURN},
                                           KeyCase{"Escape", WM_KEYDOWN, VK_ESCAPE},
                                           KeyCase{"IdOk", WM_COMMAND, IDOK},
                                           KeyCase{"IdCancel", WM_COMMAND, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Win32StartUp, EnterInTheDisclaimerTextStartsANewLine) {
  TempDir dir;
  ProgramRun run(OneDrive(dir), kNeverMs);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.AboutBox()) != FALSE; }));
  HWND memo = ControlOf(run.AboutBox(), ui::kAboutBox, "Memo1");
  const std::string before = TextOf(memo);
  SendMessageW(memo, EM_SETSEL, 0, 0);
  PostKey(memo, VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(memo) != before; }));
  EXPECT_EQ(TextOf(memo), "\r\n" + before);
}

// Every way out ends the program; out of the disclaimer before the main
// window was ever displayed.
enum class Way { No, AltF4, Exit, CloseOnRawconvert, CloseInPanel, CloseBox, NoAfterInfo };

struct EndCase {
  const char* name;
  Way way;
  bool agreeFirst;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class Win32Ending : public ::testing::TestWithParam<EndCase> {};

TEST_P(Win32Ending, EndsTheProgram) {
  const EndCase& c = GetParam();
  TempDir dir;
  ProgramRun run(OneDrive(dir), c.agreeFirst ? kSoonMs : kNeverMs);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.AboutBox()) != FALSE; }));
  if (c.agreeFirst) {
    ASSERT_TRUE(run.Agree());
  }

  switch (c.way) {
    case Way::No: PostClick(No(run)); break;
    case Way::AltF4: PostKey(No(run), VK_F4, true); break;
    case Way::Exit: PostMenuCommand(run.Form1(), ui::kForm1, "Exit1"); break;
    case Way::CloseOnRawconvert: PostClick(Form1Control(run, "Button5")); break;
    case Way::CloseInPanel: PostClick(Form1Control(run, "Button11")); break;
    case Way::CloseBox: PostMessageW(run.Form1(), WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case Way::NoAfterInfo:
      PostMenuCommand(run.Form1(), ui::kForm1, "Info1");
      ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.AboutBox()) != FALSE; }));
      EXPECT_TRUE(IsWindowVisible(Agree(run))) << "AGREE is there at once after the first tick";
      EXPECT_FALSE(IsWindowEnabled(run.Form1())) << "the main window waits for the dialog";
      PostClick(No(run));
      break;
  }
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_FALSE(IsWindow(run.Form1()));
  EXPECT_FALSE(IsWindow(run.AboutBox()));
}

INSTANTIATE_TEST_SUITE_P(Ways, Win32Ending,
                         ::testing::Values(EndCase{"NoAtStart", Way::No, false},
                                           EndCase{"AltF4AtStart", Way::AltF4, false},
                                           EndCase{"ExitMenu", Way::Exit, true},
                                           EndCase{"CloseOnRawconvert", Way::CloseOnRawconvert, true},
                                           EndCase{"CloseInThePanel", Way::CloseInPanel, true},
                                           EndCase{"CloseBox", Way::CloseBox, true},
                                           EndCase{"NoAfterInfo", Way::NoAfterInfo, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Win32StartUp, InfoOpensTheDisclaimerAgainAndAgreeReturnsToTheWindow) {
  TempDir dir;
  ProgramRun run(OneDrive(dir), kSoonMs);
  ASSERT_TRUE(run.Agree());
  PostMenuCommand(run.Form1(), ui::kForm1, "Info1");
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.AboutBox()) != FALSE; }));
  ASSERT_TRUE(IsWindowVisible(Agree(run)));
  Click(Agree(run));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(run.AboutBox()) && IsWindowEnabled(run.Form1()); }));
  EXPECT_TRUE(IsWindowVisible(run.Form1()));
  EXPECT_FALSE(run.Ended());
}

// As on Windows: the window starts with the focus on its first usable control
// in tab order, Tab moves through the controls in tab order (the page shown
// lies over the tabs and comes first), into the panel, skipping what cannot
// be used (here the disabled write buttons and the hidden dump button), and
// Enter presses the focused button.
TEST(Win32MainWindow, TabFollowsTheTabOrderAndEnterPressesTheFocusedButton) {
  TempDir dir;
  ProgramRun run(OneDrive(dir), kSoonMs);
  ASSERT_TRUE(run.Agree());
  HWND tabs = Form1Control(run, "PageControl1");
  HWND open = Form1Control(run, "Button12");
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(run.Form1()) == open; }));
  const std::vector<HWND> expected = {tabs, Form1Control(run, ui::kDriveList), Form1Control(run, "Button11"), open};
  std::vector<HWND> visited;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const HWND before = FocusOf(run.Form1());
    PostKey(before, VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(run.Form1()) != before; }));
    visited.push_back(FocusOf(run.Form1()));
  }
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(run.Dialogs().Asked(), 0);
  PostKey(open, VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return run.Dialogs().Asked() == 1; })) << "Enter opened the file dialog";
}

}  // namespace
}  // namespace kallowen::testing
