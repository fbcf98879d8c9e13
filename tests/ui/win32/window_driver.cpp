/*
 * Runs the program's start-up on a second thread and lets the test's thread steer it with window
 * messages and answers queued in advance. The scripted dialogs are filled by the test and asked by
 * the program, so their shared queues, counters and records are reached under each object's mutex.
 * A ProgramRun hands out window handles as soon as it is constructed, and its destructor waits for
 * the program's thread. Sent messages return after they are handled, posted ones at once, so a
 * post needs a WaitUntil before its effect is checked.
 */
#include "tests/ui/win32/window_driver.h"

#include <commctrl.h>

#include <future>
#include <vector>

#include "ui/forms/about_box_description.h"
#include "ui/forms/saves_form_description.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit2.h"
#include "ui/win32/form_window.h"
#include "ui/win32/start_up.h"
#include "ui/win32/wide_text.h"

namespace kallowen::testing {

void ScriptedDialogs::AnswerOpen(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  open_.push_back(std::move(path));
}

void ScriptedDialogs::AnswerSave(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  save_.push_back(std::move(path));
}

int ScriptedDialogs::Asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

namespace {
// The caller must already hold the mutex that guards `answers`. A queued nullopt cancels one
// question and leaves later answers in place: after nullopt and "a", the first call cancels and
// the second gives "a".
std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
  if (answers.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}
}  // namespace

std::optional<std::string> ScriptedDialogs::OpenFileName(HWND) {
  std::lock_guard lock(mutex_);
  // Counted before an answer is looked up, so a cancelled dialog counts too; open and save dialogs
  // share the counter.
  ++asked_;
  return Next(open_);
}

std::optional<std::string> ScriptedDialogs::SaveFileName(HWND) {
  std::lock_guard lock(mutex_);
  ++asked_;
  return Next(save_);
}

void ScriptedSavesDialogs::AnswerImage(std::string path) {
  std::lock_guard lock(mutex_);
  images_.push_back(std::move(path));
}

void ScriptedSavesDialogs::AnswerImport(std::string path) {
  std::lock_guard lock(mutex_);
  imports_.push_back(std::move(path));
}

void ScriptedSavesDialogs::AnswerExport(std::string path) {
  std::lock_guard lock(mutex_);
  exports_.push_back(std::move(path));
}

void ScriptedSavesDialogs::AnswerNewImage(std::string path) {
  std::lock_guard lock(mutex_);
  newImages_.push_back(std::move(path));
}

void ScriptedSavesDialogs::AnswerYes() {
  std::lock_guard lock(mutex_);
  // A count, not a queue: the next questions use up the yeses, so a No cannot be scheduled ahead
  // of a Yes.
  ++yes_;
}

void ScriptedSavesDialogs::AnswerCopyTarget(int entry) {
  std::lock_guard lock(mutex_);
  copyTargets_.push_back(entry);
}

std::vector<std::vector<std::string>> ScriptedSavesDialogs::CopyMenus() const {
  std::lock_guard lock(mutex_);
  return copyMenus_;
}

std::optional<int> ScriptedSavesDialogs::CopyTarget(HWND, HWND, const std::vector<std::string>& entries) {
  std::lock_guard lock(mutex_);
  // Recorded before the answer is looked up, so a menu closed without a choice still shows in
  // CopyMenus().
  copyMenus_.push_back(entries);
  if (copyTargets_.empty()) return std::nullopt;
  const int entry = copyTargets_.front();
  copyTargets_.pop_front();
  return entry;
}

std::vector<std::string> ScriptedSavesDialogs::Failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

std::vector<std::string> ScriptedSavesDialogs::Questions() const {
  std::lock_guard lock(mutex_);
  return questions_;
}

std::optional<std::string> ScriptedSavesDialogs::ImageFileName(HWND) {
  std::lock_guard lock(mutex_);
  return Next(images_);
}

std::optional<std::string> ScriptedSavesDialogs::ImportSource(HWND) {
  std::lock_guard lock(mutex_);
  return Next(imports_);
}

std::optional<std::string> ScriptedSavesDialogs::ExportFileName(HWND, std::string_view) {
  std::lock_guard lock(mutex_);
  return Next(exports_);
}

std::optional<std::string> ScriptedSavesDialogs::NewImageFileName(HWND, std::string_view) {
  std::lock_guard lock(mutex_);
  return Next(newImages_);
}

bool ScriptedSavesDialogs::Confirm(HWND, std::string_view question) {
  std::lock_guard lock(mutex_);
  questions_.emplace_back(question);
  // Two queued yeses and three questions give Yes, Yes, No; all three questions are recorded.
  if (yes_ == 0) return false;
  --yes_;
  return true;
}

void ScriptedSavesDialogs::Failure(HWND, std::string_view sentence) {
  std::lock_guard lock(mutex_);
  failures_.emplace_back(sentence);
}

ProgramRun::ProgramRun(DriveList drives, int agreeDelayMs, Created onCreated, ui::SavesSource* savesSource)
    : drives_(std::move(drives)) {
  std::promise<std::pair<HWND, HWND>> created;
  std::future<std::pair<HWND, HWND>> windows = created.get_future();
  // The thread uses the local promise by reference, so the constructor has to stay in get() until
  // the handles arrive; `onCreated` is moved in and belongs to the thread.
  thread_ = std::thread([this, agreeDelayMs, savesSource, &created, onCreated = std::move(onCreated)] {
    win32::StartUp startUp;
    startUp.drives = &drives_;
    startUp.dialogs = &dialogs_;
    startUp.savesDialogs = &savesDialogs_;
    startUp.savesSource = savesSource;
    startUp.agreeDelayMs = agreeDelayMs;
    startUp.created = [&created, &onCreated](win32::TForm1& form1, win32::TAboutBox& aboutBox) {
      // Called ahead of set_value, while the constructing thread is still blocked in get(); a
      // callback that waited for that thread would deadlock.
      if (onCreated) onCreated(form1.Window().Handle(), aboutBox.Window().Handle());
      created.set_value({form1.Window().Handle(), aboutBox.Window().Handle()});
    };
    // Returns when the program is over, so `ended_` set after it means that the start-up routine
    // has finished with the dialogs and drives.
    win32::RunForms(startUp);
    ended_ = true;
  });
  std::tie(form1_, aboutBox_) = windows.get();
}

ProgramRun::~ProgramRun() {
  if (!ended_) PostMessageW(form1_, WM_CLOSE, 0, 0);
  // The thread uses this object's members, and destroying a joinable std::thread terminates the
  // process. The join has no time limit.
  thread_.join();
}

bool ProgramRun::Ended() const { return ended_; }

bool ProgramRun::WaitForEnd(std::chrono::milliseconds timeout) {
  return WaitUntil([this] { return Ended(); }, timeout);
}

bool ProgramRun::Agree() {
  HWND agree = ControlOf(aboutBox_, ui::kAboutBox, ui::kAgreeButton);
  // IsWindowVisible is also false for a control whose parent is hidden. This wait and the one
  // after the click each have their own timeout, ten seconds by default.
  if (!WaitUntil([&] { return IsWindowVisible(aboutBox_) && IsWindowVisible(agree); })) return false;
  Click(agree);
  return WaitUntil([&] { return IsWindowVisible(form1_) != FALSE; });
}

namespace {
// A top-level form of this process whose title is `caption`, or `caption`,
// " — " and what it shows.
struct TitleSearch {
  std::wstring caption;
  HWND found = nullptr;
};
// EnumWindows callback: TRUE goes on to the next window, FALSE stops at the first match. Hidden
// windows are enumerated too and are not filtered out here.
BOOL CALLBACK MatchTitle(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<TitleSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  // Not another test's, nor another kind of window.
  if (process != GetCurrentProcessId() || std::wstring(className) != L"KallowenForm") return TRUE;
  const std::wstring title = win32::Widen(TextOf(window));
  // rfind from position 0 tests for a prefix. The dash belongs to it, so a caption "Saves" matches
  // "Saves — E:" but not "Saves2".
  if (title == search.caption || title.rfind(search.caption + L" \u2014 ", 0) == 0) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND SavesWindow() {
  // Its title names what it shows: "Saves", or "Saves — " and the medium.
  TitleSearch search{win32::Widen(ui::kSavesForm.caption), nullptr};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it runs at least once, and once more after the
  // last sleep, even if the deadline passed meanwhile.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(10);
  }
  return true;
}

namespace {
struct Search {
  int id;
  HWND found;
};
BOOL CALLBACK MatchId(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (GetDlgCtrlID(window) != search->id) return TRUE;
  search->found = window;
  return FALSE;
}
}  // namespace

HWND ControlOf(HWND form, const ui::FormDef& definition, std::string_view name) {
  Search search{win32::ControlId(definition, name), nullptr};
  // EnumChildWindows also visits nested children, so a control inside a panel is found from the
  // form. Id 0 is not searched for, because children created without an id report 0 and would
  // match.
  if (search.id != 0) EnumChildWindows(form, MatchId, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra element for the terminating zero; an empty text gives a buffer of one. The text ends
  // at the first zero character.
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  return win32::Narrow(text.data());
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void Choose(HWND comboBox, int index) {
  SendMessageW(comboBox, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL does not notify the parent by itself, so the form would not learn of the choice
  // without this message.
  SendMessageW(GetParent(comboBox), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(comboBox), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(comboBox));
}

void ClickTab(HWND tabs, int index) {
  RECT item{};
  SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  // The item's rectangle and the mouse position are both in the tab control's client coordinates.
  // The middle is used: left 2 and right 62 give x = 32.
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tabs, WM_LBUTTONUP, 0, at);
}

void PostMenuCommand(HWND form, const ui::FormDef& definition, std::string_view name) {
  // A high word of 0 and a null lParam mark the command as coming from a menu, not from a control.
  PostMessageW(form, WM_COMMAND, MAKEWPARAM(win32::MenuCommandId(definition, name), 0), 0);
}

void PostKey(HWND window, WPARAM key, bool alt) {
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  // Bit 29 says that Alt is held, the low word is the repeat count, and bits 30 and 31 mark a
  // release. Alt+F4 goes down with 0x20000001 and up with 0xE0000001.
  const LPARAM altBit = alt ? (LPARAM{1} << 29) : 0;
  // Posted, so that the key passes through the receiving thread's message loop; a sent message
  // would go straight to the window procedure.
  PostMessageW(window, down, key, 1 | altBit);
  PostMessageW(window, alt ? WM_SYSKEYUP : WM_KEYUP, key, 1 | altBit | (LPARAM{3} << 30));
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is set; the zeroed structure then gives a null focus.
  // GetFocus would not do, as it reports the calling thread's focus.
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

Drive DriveEntry(char letter, const std::string& volumePath, const std::string& text) {
  Drive drive;
  drive.letter = letter;
  drive.name = std::string(1, letter) + ":";
  drive.volumePath = volumePath;
  // 'c' with "SYSTEM" gives "c: SYSTEM"; an empty text gives "c:" without a trailing space.
  drive.text = drive.name + (text.empty() ? std::string() : " " + text);
  return drive;
}

}  // namespace kallowen::testing
