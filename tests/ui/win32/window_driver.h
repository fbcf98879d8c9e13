#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/forms/drive_source.h"
#include "ui/forms/form_description.h"
#include "ui/forms/saves_source.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/saves_dialogs.h"

// Drives the Windows window in the same process, as the tests and the
// screenshot program do: the program's start-up runs on a thread of its own,
// and the test's thread finds controls by id and sends them the messages a
// user's clicks would (BM_CLICK, CB_SETCURSEL + CBN_SELCHANGE, WM_GETTEXT).
namespace kallowen::testing {

// The file dialogs' answers, given by the test before it clicks; an empty
// queue answers as a cancel.
class ScriptedDialogs final : public win32::FileDialogs {
 public:
  void AnswerOpen(std::optional<std::string> path);
  void AnswerSave(std::optional<std::string> path);
  int Asked() const;

  std::optional<std::string> OpenFileName(HWND owner) override;
  std::optional<std::string> SaveFileName(HWND owner) override;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::string>> open_;
  std::deque<std::optional<std::string>> save_;
  int asked_ = 0;
};

// The saves window's questions, answered as the test queued them: paths (an
// empty queue: cancelled) and Yes/No answers (an empty queue: No). Failures
// and questions are kept for the test to read.
class ScriptedSavesDialogs final : public win32::SavesDialogs {
 public:
  void AnswerImage(std::string path);
  void AnswerImport(std::string path);
  void AnswerExport(std::string path);
  void AnswerNewImage(std::string path);
  void AnswerYes();
  // "Copy to…"'s menu: the entry to choose (an empty queue: the menu closed).
  void AnswerCopyTarget(int entry);
  std::vector<std::string> Failures() const;
  std::vector<std::string> Questions() const;
  std::vector<std::vector<std::string>> CopyMenus() const;  // the entries each menu offered

  std::optional<std::string> ImageFileName(HWND owner) override;
  std::optional<std::string> ImportSource(HWND owner) override;
  std::optional<std::string> ExportFileName(HWND owner, std::string_view suggested) override;
  std::optional<std::string> NewImageFileName(HWND owner, std::string_view suggested) override;
  // "Copy to…"'s menu and "New image…"'s sizes alike.
  std::optional<int> CopyTarget(HWND owner, HWND button, const std::vector<std::string>& entries) override;
  bool Confirm(HWND owner, std::string_view question) override;
  void Failure(HWND owner, std::string_view sentence) override;

 private:
  mutable std::mutex mutex_;
  std::deque<int> copyTargets_;
  std::vector<std::vector<std::string>> copyMenus_;
  std::deque<std::optional<std::string>> images_;
  std::deque<std::optional<std::string>> imports_;
  std::deque<std::optional<std::string>> exports_;
  std::deque<std::optional<std::string>> newImages_;
  int yes_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::string> questions_;
};

class FixedDrives final : public ui::DriveSource {
 public:
  explicit FixedDrives(DriveList list) : list_(std::move(list)) {}
  DriveList List() override { return list_; }

 private:
  DriveList list_;
};

// The program from its start-up to its end, on its own thread.
class ProgramRun {
 public:
  // `created` runs on the program's thread with both windows made and hidden,
  // before the event loop; it must not wait for this thread.
  using Created = std::function<void(HWND form1, HWND aboutBox)>;
  // `savesSource`: what the saves window works on; none, the FATX volume engine.
  ProgramRun(DriveList drives, int agreeDelayMs, Created created = {}, ui::SavesSource* savesSource = nullptr);
  ~ProgramRun();  // ends a program still running through its main window's close
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  HWND Form1() const { return form1_; }
  HWND AboutBox() const { return aboutBox_; }
  ScriptedDialogs& Dialogs() { return dialogs_; }
  ScriptedSavesDialogs& SavesDialogs() { return savesDialogs_; }

  // Waits for the program's thread to return from the start-up routine.
  bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Ended() const;

  // Waits until the disclaimer is on the screen, its timer has ticked and
  // "AGREE" is clicked; then until the main window is displayed.
  bool Agree();

 private:
  FixedDrives drives_;
  ScriptedDialogs dialogs_;
  ScriptedSavesDialogs savesDialogs_;
  HWND form1_ = nullptr;
  HWND aboutBox_ = nullptr;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// The saves window of the program's process, once "Saves" has opened it; null before.
HWND SavesWindow();

// Polls `condition` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A control of `form` by its name in the form's description.
HWND ControlOf(HWND form, const ui::FormDef& definition, std::string_view name);
std::string TextOf(HWND window);  // UTF-8
void Click(HWND button);          // returns when the click's handler has
void PostClick(HWND button);      // for a click that opens a modal window
// Selects the entry `index` of a drop-down list and tells its form, as a user's choice does.
void Choose(HWND comboBox, int index);
// Clicks the tab `index` of a tab control with the mouse, as a user does.
void ClickTab(HWND tabs, int index);
// The menu command `name` of the form's menu bar, posted as a click on it does.
void PostMenuCommand(HWND form, const ui::FormDef& definition, std::string_view name);
// A key pressed while `window` has the focus.
void PostKey(HWND window, WPARAM key, bool alt = false);
// The control that has the keyboard focus in `window`'s thread.
HWND FocusOf(HWND window);

// A drive of the list given to the program: `letter`, shown as "x: TEXT", whose volume is `volumePath`.
Drive DriveEntry(char letter, const std::string& volumePath, const std::string& text = {});

}  // namespace kallowen::testing
