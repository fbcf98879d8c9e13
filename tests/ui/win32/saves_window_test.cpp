// SPDX-License-Identifier: GPL-3.0-or-later
// The saves window on the Windows API, opened from the main window's menu and
// driven as a user would: buttons clicked, a row selected, the Delete key, a
// ZIP dropped onto the list, over the FATX volume engine on an image file.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "core/disk/partition_map.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/forms/save_pack.h"
#include "tests/ui/win32/saves_zip.h"
#include "tests/ui/win32/window_driver.h"
#include "ui/forms/form1_description.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/saves_texts.h"
#include "ui/forms/volume_saves_source.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/form_window.h"
#include "ui/win32/wide_text.h"
#include "volume/fatx_volume_check.h"
#include "volume/volume_medium.h"

namespace kallowen::testing {
namespace {

using ui::testing::MakeConsoleDiskImage;
using ui::testing::WriteSavePack;

HWND Saves(std::string_view name) { return ControlOf(SavesWindow(), ui::kSavesForm, name); }

// "Saves" from the menu bar; true once the saves window is on the screen.
bool OpenSaves(ProgramRun& run) {
  PostMenuCommand(run.Form1(), ui::kForm1, "Saves1");
  return WaitUntil([] { return IsWindowVisible(SavesWindow()) != FALSE; });
}

// Until the work a click started has ended and its result is shown. A message
// sent to the window returns only between two of its handlers, so what is read
// afterwards is not half-way through one.
bool Idle() {
  return WaitUntil([] {
    SendMessageW(SavesWindow(), WM_NULL, 0, 0);
    return IsWindowEnabled(Saves(ui::kCloseButton)) != FALSE;
  });
}

bool ClickSaves(std::string_view button) {
  Click(Saves(button));
  return Idle();
}

// The list's rows, the name column as shown (a save's indent is not text).
std::vector<std::string> Rows() {
  HWND list = Saves(ui::kSavesTree);
  std::vector<std::string> rows;
  const auto count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (int row = 0; row < count; ++row) {
    std::string cells;
    for (int column = 0; column < 3; ++column) {
      wchar_t text[128] = {};
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = text;
      item.cchTextMax = 128;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      cells += (column == 0 ? "" : " | ") + win32::Narrow(text);
    }
    rows.push_back(cells);
  }
  return rows;
}

void SelectRow(int row) {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Saves(ui::kSavesTree), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

// A file dropped onto the list as the shell drops it: an HDROP in WM_DROPFILES.
void DropFile(HWND list, const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  const SIZE_T bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  wide.copy(reinterpret_cast<wchar_t*>(drop + 1), wide.size());  // GHND zeroed the two ends
  GlobalUnlock(memory);
  PostMessageW(list, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);  // the window frees it
}

std::string Line() { return TextOf(Saves(ui::kSavesLine)); }

// A removable drive's entry, `label` its volume label: what the saves window lists.
Drive Stick(char letter, const std::string& volumePath, const std::string& label) {
  Drive drive = DriveEntry(letter, volumePath, label);
  drive.model = label;
  drive.removable = true;
  return drive;
}

// A unit with a volume and nothing on it yet.
ui::SavesListing EmptyUnit() {
  ui::SavesListing listing;
  listing.hasVolume = true;
  listing.consistent = true;
  listing.freeBytes = 60u << 20;
  return listing;
}

TEST(Win32SavesWindow, WorkRunsOnItsOwnThreadWhileTheWindowAnswersAndCannotClose) {
  TempDir dir;
  ui::testing::GatedSavesSource gated(EmptyUnit());
  DriveList list;
  list.drives = {Stick('f', dir.File("stick.img"), "STICK")};
  list.initial = 0;
  ProgramRun run(list, 50, {}, &gated);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ASSERT_TRUE(Idle());
  run.SavesDialogs().AnswerImport(dir.File("pack.zip"));
  Click(Saves(ui::kImportButton));
  ASSERT_TRUE(WaitUntil([&] { return gated.Started(); }));

  // The window's thread is free: it answers, and the line shows the progress.
  DWORD_PTR answer = 0;
  ASSERT_NE(SendMessageTimeoutW(SavesWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer), 0) << "frozen";
  EXPECT_TRUE(WaitUntil([] { return Line() == "Importing… 25 %"; })) << Line();
  for (std::string_view button : ui::kSavesButtons) {
    EXPECT_FALSE(IsWindowEnabled(Saves(button))) << button;
  }
  SendMessageW(SavesWindow(), WM_CLOSE, 0, 0);  // the close box, Alt+F4
  EXPECT_TRUE(IsWindowVisible(SavesWindow())) << "no close while the work runs";

  gated.Release();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Line(),
            "Nothing imported: the unit has every save the archive holds. 3,840 blocks free (60.0 MiB), the check finds "
            "it consistent");
  PostKey(Saves(ui::kSavesTree), VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; })) << "Esc closes it once the work has ended";
  EXPECT_TRUE(IsWindowEnabled(run.Form1()));
}

// The colour at (x, y) of the picture a row of the list shows, drawn as the list draws it.
COLORREF PicturePixel(HWND list, int row, int x, int y) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  auto* pictures = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 64, 64);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  ImageList_Draw(pictures, item.iImage, dc, 0, 0, ILD_NORMAL);
  const COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  return colour;
}

int Lightness(COLORREF colour) { return (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3; }

// Each row shows its picture from the list's image list, a placeholder where
// there is none; the title names the drive; the columns fill the list's width;
// a click on a heading sorts the games and the saves under them, and marks it.
TEST(Win32SavesWindow, PicturesBesideTheNamesHeadingsSpanTheListAndAClickSorts) {
  TempDir dir;
  ui::testing::FakeSavesSource unit;
  unit.listing = ui::testing::ThreeGames();
  DriveList drives;
  drives.drives = {Stick('f', dir.File("stick.img"), "STICK")};
  drives.initial = 0;
  ProgramRun run(drives, 50, {}, &unit);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(TextOf(SavesWindow()), "Saves — f: STICK");

  HWND list = Saves(ui::kSavesTree);
  int side = 0;
  int height = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)), &side,
                        &height);
  EXPECT_EQ(side, 32);  // 96 DPI under Wine
  // Rows: Racing Game, Career, Time Trial, Space Marine Saga, Legendary, 54540059.
  EXPECT_GT(Lightness(PicturePixel(list, 0, 4, 4)), 200) << "the flag's white square";
  EXPECT_LT(Lightness(PicturePixel(list, 0, 12, 4)), 50) << "and its black one";
  EXPECT_GT(GetBValue(PicturePixel(list, 1, 16, 16)), 150) << "the save's blue disc";
  EXPECT_EQ(PicturePixel(list, 5, 16, 16), RGB(0xE0, 0xE0, 0xE0)) << "the placeholder";

  RECT client{};
  GetClientRect(list, &client);
  int widths = 0;
  for (int column = 0; column < 3; ++column) {
    widths += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
  }
  EXPECT_EQ(widths, client.right) << "no empty heading after the last";

  // The headings are buttons; a click on "Size" reaches the window as the list reports it.
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  EXPECT_TRUE(GetWindowLongW(header, GWL_STYLE) & HDS_BUTTONS);
  // (Wine's heading takes no click from mouse messages sent to it: the list's report is sent instead.)
  NMLISTVIEW click{};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = ui::kSizeColumn;
  SendMessageW(SavesWindow(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
  ASSERT_TRUE(Idle());
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].rfind("54540059 | ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[4].rfind("Time Trial | ", 0), 0u) << "the smaller save first: " << rows[4];
  EXPECT_LT(Lightness(PicturePixel(list, 3, 12, 4)), 50) << "the flag went with its game";
  HDITEMW heading{};
  heading.mask = HDI_FORMAT;
  SendMessageW(header, HDM_GETITEMW, ui::kSizeColumn, reinterpret_cast<LPARAM>(&heading));
  EXPECT_TRUE(heading.fmt & HDF_SORTUP);
  PostKey(list, VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
}

bool RowSelected(int row) {
  return SendMessageW(Saves(ui::kSavesTree), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) != 0;
}

// Two saves selected together, exported into one ZIP with the selection kept,
// then deleted with one question, and one more for their game, answered No.
TEST(Win32SavesWindow, TwoSavesSelectedAreExportedAndDeletedTogether) {
  TempDir dir;
  ui::testing::FakeSavesSource unit;
  unit.listing = ui::testing::ThreeGames();
  DriveList drives;
  drives.drives = {Stick('f', dir.File("stick.img"), "STICK")};
  drives.initial = 0;
  ProgramRun run(drives, 50, {}, &unit);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(GetWindowLongW(Saves(ui::kSavesTree), GWL_STYLE) & LVS_SINGLESEL);
  // Rows: Racing Game, Career, Time Trial, Space Marine Saga, Legendary, 54540059.
  SelectRow(1);
  SelectRow(2);
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(RowSelected(1) && RowSelected(2));
  EXPECT_TRUE(IsWindowEnabled(Saves(ui::kDeleteButton)));

  ScriptedSavesDialogs& dialogs = run.SavesDialogs();
  dialogs.AnswerExport(dir.File("two.zip"));
  ASSERT_TRUE(ClickSaves(ui::kExportButton));
  EXPECT_EQ(unit.calls.back(), "export 4d530004/a1b2c3d4e5f6,4d530004/0f0e0d0c0b0a " + dir.File("two.zip"));
  EXPECT_TRUE(RowSelected(1) && RowSelected(2)) << "the selection stays after an export";
  EXPECT_FALSE(RowSelected(0) || RowSelected(3));

  dialogs.AnswerYes();
  ASSERT_TRUE(ClickSaves(ui::kDeleteButton));
  EXPECT_EQ(dialogs.Questions(),
            std::vector<std::string>{"Delete the last 2 saves of \"Racing Game\"? The game goes with them."});
  EXPECT_EQ(unit.calls.at(unit.calls.size() - 2), "delete 4d530004");
  EXPECT_TRUE(dialogs.Failures().empty());
  PostKey(Saves(ui::kSavesTree), VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
}

int TextWidth(HWND control, const std::string& text) {
  const std::wstring wide = win32::Widen(text);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

// Each button's caption, the longest texts the list shows and the line under
// it fit in the form's font, at 96 DPI and at 144, where all is half as large again.
TEST(Win32SavesWindow, CaptionsColumnsAndTheLineFitAt96And144Dpi) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  ui::SavesListing damaged;
  damaged.hasVolume = true;
  damaged.freeBytes = 999u << 20;
  damaged.problems = 9999;
  // And what to do next, for a stick named as Windows names one.
  const ui::SavesTarget stick{"\\\\.\\f:", "f:", "CRUZER BLADE", 64u << 20, true, 'f'};
  ui::SavesListing refused;
  refused.outcome = Outcome::WindowsFailure(Status::OpenFailed, stick.path, ERROR_ACCESS_DENIED);
  const std::string lines[] = {ui::SummaryLine(ui::SavesTarget{}, damaged), ui::SummaryLine(stick, ui::SavesListing{}),
                               ui::SummaryLine(stick, refused), ui::NothingOpenLine(), ui::LookingForUnitsLine()};
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    win32::FormOptions options;
    options.scale = win32::DpiScale(dpi);
    win32::FormWindow form(ui::kSavesForm, win32::FormEvents{}, options);
    for (const ui::ControlDef& row : ui::kSavesForm.controls) {
      if (row.kind != ui::ControlKind::Button) continue;
      HWND button = form.Control(row.name);
      const int margins = options.scale(2 * 6);  // a push button's frame and padding
      EXPECT_LE(TextWidth(button, std::string(row.caption)) + margins, options.scale(row.bounds.width)) << row.name;
    }
    HWND list = form.Control(ui::kSavesTree);
    const ui::ControlDef* tree = ui::FindControl(ui::kSavesForm, ui::kSavesTree);
    const char* widest[] = {"Racing Game Of The Year", "999.9 MiB", "2026-12-31 23:59"};
    for (std::size_t i = 1; i < tree->columns.size(); ++i) {
      const int margins = options.scale(2 * 6);  // a list cell's padding on either side
      EXPECT_LE(TextWidth(list, widest[i]) + margins, options.scale(tree->columns[i].width)) << widest[i];
    }
    for (const std::string& line : lines) {
      EXPECT_LE(TextWidth(form.Control(ui::kSavesLine), line),
                options.scale(ui::FindControl(ui::kSavesForm, ui::kSavesLine)->bounds.width))
          << line;
    }
  }
}

// The system's message box for a question: the question in a box named as
// the window, Enter answering No, the default. (The import's first question
// cancelled is a case of the next test.)
TEST(Win32SavesDialogs, AQuestionDefaultsToNoAndACancelledImportTakesNothing) {
  win32::SystemSavesDialogs dialogs;
  const auto answer = [](const std::function<void()>& ask, WPARAM key) {
    std::thread asking(ask);
    HWND box = nullptr;
    const bool shown = WaitUntil([&] {
      box = FindWindowW(L"#32770", win32::Widen(ui::kSavesForm.caption).c_str());
      return box != nullptr && IsWindowVisible(box) && FocusOf(box) != nullptr;
    });
    std::string text;
    if (shown) {
      text = TextOf(GetDlgItem(box, 0xFFFF));  // the message's static text
      PostKey(FocusOf(box), key);
    }
    asking.join();
    return text;
  };
  bool confirmed = true;
  EXPECT_EQ(answer([&] { confirmed = dialogs.Confirm(nullptr, "Delete the save \"Career\"?"); }, VK_RETURN),
            "Delete the save \"Career\"?");
  EXPECT_FALSE(confirmed) << "Enter answers No";
}

BOOL CALLBACK AddShown(HWND window, LPARAM data) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

// The visible top-level windows of the thread `thread`.
std::vector<HWND> ShownWindowsOf(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, &AddShown, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

struct TextSearch {
  std::string_view text;
  bool whole;  // the whole text, else a part of it
  HWND found = nullptr;
};

BOOL CALLBACK MatchText(HWND child, LPARAM data) {
  auto& search = *reinterpret_cast<TextSearch*>(data);
  const std::string text = TextOf(child);
  if (search.whole ? text != search.text : text.find(search.text) == std::string::npos) return TRUE;
  search.found = child;
  return FALSE;
}

// The child of `dialog` whose text is `caption`, at any depth; null if none.
HWND ChildCaptioned(HWND dialog, std::string_view caption) {
  TextSearch search{caption, true};
  EnumChildWindows(dialog, &MatchText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool HoldsText(HWND dialog, std::string_view part) {
  TextSearch search{part, false};
  EnumChildWindows(dialog, &MatchText, reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr;
}

// The windows a thread activates, in order, and whether the thread's work has
// ended: what a test of modal dialogs waits on, so that a busy machine makes
// it slower, never wrong. A CBT hook on the dialogs' own thread reports each
// activation (after the dialog's controls are made, before it takes input).
class ActivationLog {
 public:
  // On the calling thread, until Ended().
  void Watch() {
    Current() = this;
    hook_ = SetWindowsHookExW(WH_CBT, &ActivationLog::Hook, nullptr, GetCurrentThreadId());
  }
  void Ended() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    Current() = nullptr;
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Waits until a window `wanted` accepts has been activated (it, or null
  // once the thread's work has ended without one). The bound only turns a
  // hang into a failure.
  HWND WaitFor(const std::function<bool(HWND)>& wanted) {
    std::unique_lock lock(mutex_);
    HWND found = nullptr;
    changed_.wait_for(lock, kHangBound, [&] {
      for (HWND window : activated_) {
        if (wanted(window)) found = window;
      }
      return found != nullptr || ended_;
    });
    return found;
  }
  bool WaitForEnd() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangBound, [&] { return ended_; });
  }

 private:
  static constexpr auto kHangBound = std::chrono::seconds(150);

  static ActivationLog*& Current() {
    static ActivationLog* current = nullptr;
    return current;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && Current() != nullptr) {
      ActivationLog& log = *Current();
      std::lock_guard lock(log.mutex_);
      log.activated_.push_back(reinterpret_cast<HWND>(wParam));
      log.changed_.notify_all();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  HHOOK hook_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HWND> activated_;
  bool ended_ = false;
};

// Import…'s one picker, the first window it shows (no question before it):
// the file dialog for ZIPs and game and save folders' metadata files, with a
// button of its own that takes the folder shown; cancelled, it imports
// nothing. Each step waits for the dialog it acts on to be activated, not for a time.
TEST(Win32SavesDialogs, ImportShowsOnePickerThatAlsoTakesTheFolderShown) {
  const struct {
    const char* label;
    std::string button;  // clicked by its caption; empty: the dialog cancelled
    bool folder;         // a folder is taken
  } cases[] = {
      {"the folder shown", "Import this folder", true},
      {"Cancel", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    win32::SystemSavesDialogs dialogs;
    ActivationLog log;
    std::optional<std::string> source = "not asked";
    std::atomic<DWORD> thread{0};
    std::thread asking([&] {
      thread = GetCurrentThreadId();
      log.Watch();
      source = dialogs.ImportSource(nullptr);
      log.Ended();
    });
    // The first window: the picker, with its filter and its button.
    HWND picker = log.WaitFor([](HWND) { return true; });
    ASSERT_NE(picker, nullptr) << "no window";
    EXPECT_TRUE(HoldsText(picker, "Save archives and game folders")) << TextOf(picker);
    HWND folderButton = ChildCaptioned(picker, "Import this folder");
    EXPECT_NE(folderButton, nullptr) << "no button for the folder shown";
    if (c.folder && folderButton != nullptr) {
      PostClick(folderButton);
    } else {
      PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
    }
    if (!log.WaitForEnd()) {
      ADD_FAILURE() << "the picker did not end";
      for (HWND shown : ShownWindowsOf(thread)) PostMessageW(shown, WM_CLOSE, 0, 0);
    }
    asking.join();
    if (c.folder) {
      ASSERT_TRUE(source.has_value());
      const DWORD attributes = GetFileAttributesW(win32::Widen(*source).c_str());
      EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << *source;
    } else {
      EXPECT_EQ(source, std::nullopt);
    }
  }
}

// The import's question, where the system has no picker for both, as the
// system's dialogs ask it: a task dialog whose buttons say what they take. "ZIP archive…" leads to the file dialog for ZIP
// archives, "Folder…" to the dialog that picks a folder; Cancel and Esc ask
// nothing more. Each picker, cancelled, imports nothing. Each step waits for
// the dialog it acts on to be activated, not for a time.
TEST(Win32SavesDialogs, TheImportQuestionsButtonsLeadToTheirPickers) {
  enum class Picker { None, Zip, Folder };
  const struct {
    const char* label;
    std::string button;  // clicked by its caption; empty: Esc
    Picker picker;
  } cases[] = {
      {"ZIP archive", "ZIP archive\u2026", Picker::Zip},
      {"Folder", "Folder\u2026", Picker::Folder},
      {"Cancel", "Cancel", Picker::None},
      {"Esc", "", Picker::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    win32::SystemSavesDialogs dialogs;
    ActivationLog log;
    std::optional<std::string> source = "not asked";
    std::atomic<DWORD> thread{0};
    std::thread asking([&] {
      thread = GetCurrentThreadId();
      log.Watch();
      source = dialogs.ImportSourceAskingFirst(nullptr);
      log.Ended();
    });
    // The question: a window named as the saves window, holding both buttons.
    HWND question = log.WaitFor([](HWND window) {
      return TextOf(window) == ui::kSavesForm.caption && ChildCaptioned(window, "ZIP archive\u2026") != nullptr &&
             ChildCaptioned(window, "Folder\u2026") != nullptr;
    });
    EXPECT_NE(question, nullptr) << "no task dialog with the two buttons";
    if (question != nullptr && c.button.empty()) {
      // Activated, it gives the focus to a button: Esc goes there.
      EXPECT_TRUE(WaitUntil([&] { return FocusOf(question) != nullptr; }, std::chrono::seconds(150)));
      PostKey(FocusOf(question), VK_ESCAPE);
    } else if (question != nullptr) {
      HWND button = ChildCaptioned(question, c.button);
      EXPECT_NE(button, nullptr);
      PostClick(button);
    }
    // What comes next: a picker on the same thread, or the end of the question.
    HWND picker = log.WaitFor([&](HWND window) { return window != question; });
    Picker seen = Picker::None;
    if (picker != nullptr) {
      seen = HoldsText(picker, "ZIP archives (*.zip)") ? Picker::Zip : Picker::Folder;
      PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
    }
    if (!log.WaitForEnd()) {
      ADD_FAILURE() << "the dialogs did not end";
      for (HWND shown : ShownWindowsOf(thread)) PostMessageW(shown, WM_CLOSE, 0, 0);
    }
    asking.join();
    EXPECT_EQ(seen, c.picker);
    EXPECT_EQ(source, std::nullopt);
  }
}

// A path from a dialog or a drop comes through as the same name in UTF-8; a
// name holding a lone surrogate (NTFS allows one) is refused with a message
// box, never turned into another name that would then be created or opened.
TEST(Win32ChosenPath, KeepsEveryNameAndRefusesALoneSurrogate) {
  EXPECT_EQ(win32::ChosenPath(nullptr, L"C:\\saves\\\u00e9\u03b5\U0001F3AE.zip"),
            "C:\\saves\\\xC3\xA9\xCE\xB5\xF0\x9F\x8E\xAE.zip");
  std::optional<std::string> chosen = "not asked";
  std::thread asking([&] { chosen = win32::ChosenPath(nullptr, std::wstring(L"C:\\saves\\x") + L'\xD800' + L".zip"); });
  HWND box = nullptr;
  const bool shown = WaitUntil([&] {
    box = FindWindowW(L"#32770", L"Kallowen");
    return box != nullptr && IsWindowVisible(box) && FocusOf(box) != nullptr;
  });
  std::string text;
  if (shown) {
    text = TextOf(GetDlgItem(box, 0xFFFF));
    PostKey(FocusOf(box), VK_RETURN);
  }
  asking.join();
  EXPECT_NE(text.find("its name is not valid Unicode"), std::string::npos) << text;
  EXPECT_EQ(chosen, std::nullopt);
}

TEST(Win32SavesWindow, OpensModalForTheChosenDriveAndOffersOnlyFormatWhereNoUnitIs) {
  TempDir dir;
  WriteFileBytes(dir.File("stick.img"), std::vector<std::uint8_t>(1u << 20, 0));
  DriveList list;
  list.drives = {Stick('f', dir.File("stick.img"), "STICK")};
  list.initial = 0;
  ProgramRun run(list, 50);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(GetWindow(SavesWindow(), GW_OWNER), run.Form1());
  EXPECT_FALSE(IsWindowEnabled(run.Form1())) << "modal over the main window";
  EXPECT_EQ(Line(), "No memory unit on f: STICK — Format… makes one");
  EXPECT_TRUE(Rows().empty());
  for (std::string_view button : ui::kSavesButtons) {
    SCOPED_TRACE(std::string(button));
    const bool enabled = button == ui::kFormatButton || button == ui::kOpenImageButton ||
                         button == ui::kNewImageButton || button == ui::kCloseButton;
    EXPECT_EQ(IsWindowEnabled(Saves(button)) != FALSE, enabled);
  }
  // The list first; Tab passes the disabled buttons by; Enter presses the focused button.
  HWND saves = SavesWindow();
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(saves) == Saves(ui::kSavesTree); }));
  const std::vector<HWND> expected = {Saves(ui::kOpenImageButton), Saves(ui::kNewImageButton),
                                      Saves(ui::kFormatButton), Saves(ui::kCloseButton)};
  std::vector<HWND> visited;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const HWND before = FocusOf(saves);
    PostKey(before, VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(saves) != before; }));
    visited.push_back(FocusOf(saves));
  }
  EXPECT_EQ(visited, expected);
  PostKey(Saves(ui::kCloseButton), VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(saves) && IsWindowEnabled(run.Form1()); }));
}

// The drive list over drives on files: the sticks with a unit first, then a
// fixed disk with one (the main window's, which the window opens on), then
// the other sticks; it reads the entry the user picks.
TEST(Win32SavesWindow, TheDriveListOffersTheDrivesWithAUnitFirstAndReadsTheOnePicked) {
  TempDir dir;
  const std::vector<std::uint8_t> fatx{'F', 'A', 'T', 'X'};
  const auto drive = [&](char letter, const std::vector<std::uint8_t>& head, bool removable) {
    Drive made = DriveEntry(letter, MakeStickFile(dir, std::string(1, letter) + ".img", head), "1.0 MiB");
    made.removable = removable;
    return made;
  };
  DriveList list;
  list.drives = {drive('c', fatx, false), drive('e', {0, 0, 0, 0}, true), drive('f', fatx, true)};
  list.initial = 0;
  ui::testing::FakeSavesSource unit;  // no unit on any of them
  ProgramRun run(list, 50, {}, &unit);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ASSERT_TRUE(Idle());

  HWND combo = Saves(ui::kSavesDriveList);
  const auto entries = [combo] {
    std::vector<std::string> texts;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      wchar_t text[128] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(win32::Narrow(text));
    }
    return texts;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"f: 1.0 MiB", "c: 1.0 MiB", "e: 1.0 MiB"}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(TextOf(SavesWindow()), "Saves — c:");
  EXPECT_TRUE(IsWindowEnabled(combo));

  Choose(combo, 2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(TextOf(SavesWindow()), "Saves — e:");
  EXPECT_EQ(Line(), "No memory unit on e: — Format… makes one");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(unit.calls, (std::vector<std::string>{"list " + list.drives[0].volumePath,
                                                  "list " + list.drives[1].volumePath}));
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
}

// As a user goes through it: an image file opened, formatted, a ZIP imported,
// the unit exported, a save deleted with the Delete key, the ZIP dropped back.
TEST(Win32SavesWindow, FormatImportExportDeleteAndTheCheckFindsNoDamage) {
  TempDir dir;
  const std::string image = dir.File("unit.img");
  WriteFileBytes(image, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipSavePack(dir.path() / "pack", dir.File("pack.zip")));
  ProgramRun run(DriveList{}, 50);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ScriptedSavesDialogs& dialogs = run.SavesDialogs();

  dialogs.AnswerImage(image);
  ASSERT_TRUE(ClickSaves(ui::kOpenImageButton));
  EXPECT_EQ(Line(), "No memory unit on unit.img — Format… makes one");
  dialogs.AnswerYes();
  ASSERT_TRUE(ClickSaves(ui::kFormatButton));
  EXPECT_EQ(Line(), "Formatted unit.img as an empty memory unit (510 blocks free), the check finds it consistent");

  dialogs.AnswerImport(dir.File("pack.zip"));
  ASSERT_TRUE(ClickSaves(ui::kImportButton));
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << Line();
  EXPECT_EQ(rows[0].rfind("Racing Game | ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("Career | ", 0), 0u) << rows[1];

  dialogs.AnswerExport(dir.File("out.zip"));
  ASSERT_TRUE(ClickSaves(ui::kExportButton));  // nothing selected: the whole unit
  EXPECT_EQ(ZipFileSizes(dir.File("out.zip")), ZipFileSizes(dir.File("pack.zip")));

  SelectRow(1);
  ASSERT_TRUE(IsWindowEnabled(Saves(ui::kDeleteButton)));
  dialogs.AnswerYes();  // its last save: the game goes with it
  PostKey(Saves(ui::kSavesTree), VK_DELETE);
  ASSERT_TRUE(WaitUntil([&] { return dialogs.Questions().size() == 2; }));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(dialogs.Questions().back(), "Delete \"Career\", the last save of \"Racing Game\"? The game goes with it.");
  EXPECT_TRUE(Rows().empty()) << "the game went with its last save";
  EXPECT_EQ(Line(), "Deleted Racing Game with its last save. 510 blocks free (8.0 MiB), the check finds it consistent");

  // The ZIP dropped back brings the game and its save again: nothing to ask.
  DropFile(Saves(ui::kSavesTree), dir.File("out.zip"));
  ASSERT_TRUE(WaitUntil([] { return Rows().size() == 2; })) << Line();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Rows().size(), 2u) << "the dropped ZIP brings the save back: " << Line();
  EXPECT_EQ(dialogs.Questions().size(), 2u) << "format, delete";
  EXPECT_TRUE(dialogs.Failures().empty()) << dialogs.Failures().front();
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
  EXPECT_TRUE(CheckVolume(image, SystemAccess()).Consistent());
}

// New image… makes an image from the size menu and the file dialog, opens
// it; lost clusters left on it are worded, and Repair… frees them. The window
// then grows: the list takes the room, the buttons keep to their column.
TEST(Win32SavesWindow, NewImageRepairAndAWindowThatGrows) {
  TempDir dir;
  const std::string image = dir.File("new.img");
  ProgramRun run(DriveList{}, 50);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ScriptedSavesDialogs& dialogs = run.SavesDialogs();

  dialogs.AnswerCopyTarget(0);  // the size menu's first entry
  dialogs.AnswerNewImage(image);
  ASSERT_TRUE(ClickSaves(ui::kNewImageButton));
  ASSERT_EQ(dialogs.CopyMenus().size(), 1u);
  EXPECT_EQ(dialogs.CopyMenus().front().front(), "8 MiB (the console's own)");
  EXPECT_EQ(TextOf(SavesWindow()), "Saves — new.img");
  EXPECT_EQ(Line(),
            "Made new.img, an empty memory unit of 8.0 MiB. 510 blocks free (8.0 MiB), the check finds it consistent");
  EXPECT_FALSE(IsWindowEnabled(Saves(ui::kRepairButton)));

  // A cluster the table holds that nothing reaches, as a pulled stick leaves it.
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
  std::vector<std::uint8_t> bytes = ReadFileBytes(image);
  bytes[4096 + 2 * 100] = 0xFF;
  bytes[4096 + 2 * 100 + 1] = 0xFF;
  WriteFileBytes(image, bytes);
  ASSERT_TRUE(OpenSaves(run));
  dialogs.AnswerImage(image);
  ASSERT_TRUE(ClickSaves(ui::kOpenImageButton));
  EXPECT_EQ(Line(), "Clusters no file uses, left by an interrupted copy: Repair frees them");
  ASSERT_TRUE(IsWindowEnabled(Saves(ui::kRepairButton)));
  dialogs.AnswerYes();
  ASSERT_TRUE(ClickSaves(ui::kRepairButton));
  EXPECT_EQ(Line(),
            "Repaired: freed 16.0 KiB in 1 cluster no file used. 510 blocks free (8.0 MiB), the check finds it "
            "consistent");
  EXPECT_TRUE(CheckVolume(image, SystemAccess()).Consistent());

  HWND saves = SavesWindow();
  EXPECT_TRUE((GetWindowLongPtrW(saves, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX)) ==
              (WS_THICKFRAME | WS_MAXIMIZEBOX));
  const auto client = [](HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, SavesWindow(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT tree = client(Saves(ui::kSavesTree)), button = client(Saves(ui::kImportButton));
  RECT frame{};
  GetWindowRect(saves, &frame);
  constexpr int kWider = 200, kTaller = 120;
  SetWindowPos(saves, nullptr, 0, 0, frame.right - frame.left + kWider, frame.bottom - frame.top + kTaller,
               SWP_NOMOVE | SWP_NOZORDER);
  const RECT grownTree = client(Saves(ui::kSavesTree)), movedButton = client(Saves(ui::kImportButton));
  EXPECT_EQ(grownTree.right - grownTree.left, tree.right - tree.left + kWider);
  EXPECT_EQ(grownTree.bottom - grownTree.top, tree.bottom - tree.top + kTaller);
  EXPECT_EQ(movedButton.left, button.left + kWider);
  EXPECT_EQ(movedButton.top, button.top);
  // Never smaller than its first size.
  SetWindowPos(saves, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT least{};
  GetWindowRect(saves, &least);
  EXPECT_EQ(least.right - least.left, frame.right - frame.left);
  EXPECT_TRUE(dialogs.Failures().empty()) << dialogs.Failures().front();
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
}

// "Copy to…" as a user goes through it: its menu offers an image file, the
// file is asked for, and the selected save lands whole on the other image.
// A save without a picture of its own shows its game's SaveImage.xbx, read by
// the engine's listing: the disc, not the placeholder.
TEST(Win32SavesWindow, ASaveWithoutAPictureShowsItsGamesSaveImage) {
  TempDir dir;
  const std::string image = dir.File("unit.img");
  WriteSavePack(dir.path() / "pack");
  const std::filesystem::path game = dir.path() / "pack" / "UDATA" / "4d530004";
  std::filesystem::rename(game / "a1b2c3d4e5f6" / "SaveImage.xbx", game / "SaveImage.xbx");
  ASSERT_TRUE(ZipSavePack(dir.path() / "pack", dir.File("pack.zip")));
  ui::VolumeSavesSource source{SystemAccess()};
  WriteFileBytes(image, std::vector<std::uint8_t>(8u << 20, 0));
  ASSERT_TRUE(source.Format(ui::ImageFileTarget(image), {}).ok());
  ASSERT_TRUE(source.Import(ui::ImageFileTarget(image), dir.File("pack.zip"), {}, {}).ok());
  ProgramRun run(DriveList{}, 50);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ScriptedSavesDialogs& dialogs = run.SavesDialogs();
  dialogs.AnswerImage(image);
  ASSERT_TRUE(ClickSaves(ui::kOpenImageButton));
  ASSERT_EQ(Rows().size(), 2u) << Line();
  HWND list = Saves(ui::kSavesTree);
  // Row 1 is the save. The disc: blue in the middle, yellow in the corner; the placeholder is grey throughout.
  EXPECT_GT(GetBValue(PicturePixel(list, 1, 16, 16)), 150);
  EXPECT_LT(GetRValue(PicturePixel(list, 1, 16, 16)), 100);
  EXPECT_GT(GetRValue(PicturePixel(list, 1, 1, 1)), 200);
  EXPECT_LT(GetBValue(PicturePixel(list, 1, 1, 1)), 100);
  EXPECT_TRUE(dialogs.Failures().empty()) << dialogs.Failures().front();
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
}

TEST(Win32SavesWindow, CopyToPutsTheSelectedSaveOntoAnotherImage) {
  TempDir dir;
  const std::string image = dir.File("unit.img");
  const std::string other = dir.File("other.img");
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipSavePack(dir.path() / "pack", dir.File("pack.zip")));
  ui::VolumeSavesSource source{SystemAccess()};
  for (const std::string& path : {image, other}) {
    WriteFileBytes(path, std::vector<std::uint8_t>(8u << 20, 0));
    ASSERT_TRUE(source.Format(ui::ImageFileTarget(path), {}).ok());
  }
  ASSERT_TRUE(source.Import(ui::ImageFileTarget(image), dir.File("pack.zip"), {}, {}).ok());
  ProgramRun run(DriveList{}, 50);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ScriptedSavesDialogs& dialogs = run.SavesDialogs();
  dialogs.AnswerImage(image);
  ASSERT_TRUE(ClickSaves(ui::kOpenImageButton));
  ASSERT_EQ(Rows().size(), 2u) << Line();
  EXPECT_FALSE(IsWindowEnabled(Saves(ui::kCopyButton)));
  SelectRow(1);
  ASSERT_TRUE(WaitUntil([] { return IsWindowEnabled(Saves(ui::kCopyButton)) != FALSE; }));

  dialogs.AnswerCopyTarget(0);
  dialogs.AnswerImage(other);
  ASSERT_TRUE(ClickSaves(ui::kCopyButton));
  EXPECT_EQ(dialogs.CopyMenus(), (std::vector<std::vector<std::string>>{{"Image file…"}}));
  EXPECT_EQ(Line(),
            "Copied Racing Game: 1 save to other.img. 501 blocks free (7.8 MiB), the check finds other.img consistent");
  EXPECT_TRUE(dialogs.Failures().empty()) << dialogs.Failures().front();
  // The copy's temporary folder under %TEMP% is gone.
  wchar_t temporary[MAX_PATH + 1] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0u);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((std::wstring(temporary) + L"kallowen-tmp-*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << win32::Narrow(found.cFileName);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
  EXPECT_TRUE(CheckVolume(other, SystemAccess()).Consistent());
  const ui::SavesListing copied = source.List(ui::ImageFileTarget(other));
  ASSERT_EQ(copied.games.size(), 1u);
  ASSERT_EQ(copied.games[0].saves.size(), 1u);
  EXPECT_EQ(copied.games[0].saves[0].name, "Career");
}

// A console disk's image, laid out by the engine as `format --hard-disk`
// lays it out (sparse), opened through "Open image…": the window shows E:'s
// games and saves under E:\UDATA, imports a folder onto it (its title data
// into E:\TDATA, said in the line) and copies a game onto a memory unit.
TEST(Win32SavesWindow, OpensAConsoleDiskImageListsEsGamesImportsAndCopiesToAUnit) {
  TempDir dir;
  const std::string disk = dir.File("xbox_hdd.img");
  ASSERT_TRUE(MakeConsoleDiskImage(disk));
  const std::string unit = dir.File("unit.img");
  WriteFileBytes(unit, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipSavePack(dir.path() / "pack", dir.File("pack.zip")));
  ui::VolumeSavesSource source{SystemAccess()};
  ASSERT_TRUE(source.Format(ui::ImageFileTarget(unit), {}).ok());
  ASSERT_TRUE(source.Import(ui::ImageFileTarget(disk), dir.File("pack.zip"), {}, {}).ok());
  // A second game, its title data beside it, to import through the window.
  const std::filesystem::path more = dir.path() / "more";
  std::filesystem::create_directories(more / "UDATA");
  std::filesystem::copy(dir.path() / "pack" / "UDATA" / "4d530004", more / "UDATA" / "4d530005",
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(more / "TDATA" / "4d530005");
  WriteFileBytes((more / "TDATA" / "4d530005" / "settings.bin").string(), {1, 2, 3});

  ProgramRun run(DriveList{}, 50);
  ASSERT_TRUE(run.Agree());
  ASSERT_TRUE(OpenSaves(run));
  ScriptedSavesDialogs& dialogs = run.SavesDialogs();
  dialogs.AnswerImage(disk);
  ASSERT_TRUE(ClickSaves(ui::kOpenImageButton));
  EXPECT_EQ(TextOf(SavesWindow()), "Saves \u2014 xbox_hdd.img (E:)");
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << Line();
  EXPECT_EQ(rows[0].rfind("Racing Game | ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("Career | ", 0), 0u) << rows[1];

  dialogs.AnswerImport(more.string());
  ASSERT_TRUE(ClickSaves(ui::kImportButton));
  EXPECT_EQ(Line().rfind("Imported Racing Game: 1 save, and 1 file of title data into E:\\TDATA. ", 0), 0u) << Line();
  ASSERT_EQ(Rows().size(), 4u) << Line();

  // The save imported stays selected; the first game is selected beside it: both are copied.
  SelectRow(0);
  ASSERT_TRUE(WaitUntil([] { return IsWindowEnabled(Saves(ui::kCopyButton)) != FALSE; }));
  dialogs.AnswerCopyTarget(0);  // "Image file…", the menu's only entry
  dialogs.AnswerImage(unit);
  ASSERT_TRUE(ClickSaves(ui::kCopyButton));
  EXPECT_EQ(Line().rfind("Copied Racing Game: 1 save, Racing Game: 1 save to unit.img. ", 0), 0u) << Line();
  EXPECT_TRUE(dialogs.Failures().empty()) << dialogs.Failures().front();
  Click(Saves(ui::kCloseButton));
  ASSERT_TRUE(WaitUntil([] { return SavesWindow() == nullptr; }));
  EXPECT_TRUE(CheckVolume(unit, SystemAccess()).Consistent());
  const ui::SavesListing copied = source.List(ui::ImageFileTarget(unit));
  ASSERT_EQ(copied.games.size(), 2u);
  EXPECT_EQ(copied.games[0].titleId, "4d530004");
  EXPECT_EQ(copied.games[1].titleId, "4d530005");
  const ui::SavesListing onDisk = source.List(ui::ImageFileTarget(disk));
  EXPECT_EQ(onDisk.games.size(), 2u);
  EXPECT_TRUE(onDisk.consistent);
}

}  // namespace
}  // namespace kallowen::testing
