// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the README's pictures of the Windows window: the disclaimer after its
// timer has ticked, the main window on each page, with a FATX stick chosen,
// and the saves window over a unit with three games, a save selected.
//   kallowen_win32_screenshots FOLDER   writes windows-*.bmp into FOLDER
// The stick is the loop-backed letter of tests/windows/wine_drives.sh where it
// is set up, else a file.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/win32/window_driver.h"
#include "tests/windows/wine_drive.h"
#include "ui/forms/about_box_description.h"
#include "ui/forms/form1_description.h"
#include "ui/forms/saves_form_description.h"
#include "ui/win32/saves_dialogs.h"
#include "volume/volume_path.h"

namespace {

using namespace kallowen;
using namespace kallowen::testing;

// The window as it is on the screen, frame included, as a 24-bit BMP.
bool Capture(HWND window, const std::filesystem::path& file) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(300);
  RECT frame;
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

}  // namespace

// EnumThreadWindows' callback (stdcall on 32-bit Windows: no lambda converts
// to it): the first visible window goes into the HWND at `found`.
BOOL CALLBACK FirstShownWindow(HWND window, LPARAM found) {
  if (!IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kallowen_win32_screenshots FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  TempDir scratch;
  std::string stickPath;
  if (const std::optional<char> letter = WineDrive("STICK")) {
    stickPath = MakeVolumePath(*letter);
    WriteRaw(stickPath, 0, FatxImage(8192));
  } else {
    stickPath = scratch.File("stick.img");
    WriteFileBytes(stickPath, FatxImage(64 * 1024));
  }
  DriveList drives;
  drives.drives = {DriveEntry('c', scratch.File("system.img"), "931.5 GiB  SYSTEM"),
                   DriveEntry('k', stickPath, "4.0 MiB  FATX")};
  drives.initial = 1;
  drives.drives[1].removable = true;  // a stick: the saves window's list offers it first
  drives.drives[1].model = "FATX";

  ui::testing::FakeSavesSource unit;
  unit.listing = ui::testing::ThreeGames();
  ProgramRun run(drives, 200, {}, &unit);
  HWND agree = ControlOf(run.AboutBox(), ui::kAboutBox, ui::kAgreeButton);
  if (!WaitUntil([&] { return IsWindowVisible(agree) != FALSE; })) return 1;
  bool ok = Capture(run.AboutBox(), folder / "windows-disclaimer.bmp");
  ok = run.Agree() && ok;
  ok = Capture(run.Form1(), folder / "windows-flash-write.bmp") && ok;
  ClickTab(ControlOf(run.Form1(), ui::kForm1, "PageControl1"), 0);
  ok = Capture(run.Form1(), folder / "windows-rawconvert.bmp") && ok;

  PostMenuCommand(run.Form1(), ui::kForm1, "Saves1");
  if (!WaitUntil([] { return IsWindowVisible(SavesWindow()) != FALSE; })) return 1;
  HWND saves = SavesWindow();
  HWND close = ControlOf(saves, ui::kSavesForm, ui::kCloseButton);
  if (!WaitUntil([&] { return IsWindowEnabled(close) != FALSE; })) return 1;  // the unit is read
  LVITEMW selected{};
  selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  selected.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(ControlOf(saves, ui::kSavesForm, ui::kSavesTree), LVM_SETITEMSTATE, 1,
               reinterpret_cast<LPARAM>(&selected));  // "Career"
  ok = Capture(saves, folder / "windows-saves.bmp") && ok;
  Click(close);
  if (!WaitUntil([] { return SavesWindow() == nullptr; })) return 1;

  // A unit an interrupted copy left clusters on, in a window made larger: Repair… offered.
  unit.listing.consistent = false;
  unit.listing.problems = 1;
  unit.listing.lostOnly = true;
  PostMenuCommand(run.Form1(), ui::kForm1, "Saves1");
  if (!WaitUntil([] { return IsWindowVisible(SavesWindow()) != FALSE; })) return 1;
  saves = SavesWindow();
  close = ControlOf(saves, ui::kSavesForm, ui::kCloseButton);
  if (!WaitUntil([&] { return IsWindowEnabled(close) != FALSE; })) return 1;
  SetWindowPos(saves, nullptr, 0, 0, 660, 440, SWP_NOMOVE | SWP_NOZORDER);
  ok = Capture(saves, folder / "windows-saves-repair.bmp") && ok;
  Click(close);
  if (!WaitUntil([] { return SavesWindow() == nullptr; })) return 1;

  // A console disk's E: after an import that brought title data: the line says where it went.
  unit.listing = ui::testing::ThreeGames();
  unit.listing.partition = 'E';
  unit.listing.freeBytes = 4800ull << 20;
  ui::SavesResult imported;
  imported.changed = true;
  imported.added = {{"4d530004", "a1b2c3d4e5f6"}};
  imported.titleDataFiles = 3;
  unit.next = {imported};
  PostMenuCommand(run.Form1(), ui::kForm1, "Saves1");
  if (!WaitUntil([] { return IsWindowVisible(SavesWindow()) != FALSE; })) return 1;
  saves = SavesWindow();
  close = ControlOf(saves, ui::kSavesForm, ui::kCloseButton);
  if (!WaitUntil([&] { return IsWindowEnabled(close) != FALSE; })) return 1;
  SetWindowPos(saves, nullptr, 0, 0, 760, 440, SWP_NOMOVE | SWP_NOZORDER);
  run.SavesDialogs().AnswerImport("C:\\Users\\me\\saves\\racing-game");
  Click(ControlOf(saves, ui::kSavesForm, ui::kImportButton));
  if (!WaitUntil([&] { return IsWindowEnabled(close) != FALSE; })) return 1;  // imported and read again
  ok = Capture(saves, folder / "windows-saves-disk.bmp") && ok;
  Click(close);
  if (!WaitUntil([] { return SavesWindow() == nullptr; })) return 1;

  // Import…'s one picker: the file dialog for ZIPs and metadata files, with its "Import this folder".
  std::atomic<DWORD> asker{0};
  std::thread asking([&] {
    asker = GetCurrentThreadId();
    win32::SystemSavesDialogs dialogs;
    (void)dialogs.ImportSource(nullptr);
  });
  HWND picker = nullptr;
  const bool shown = WaitUntil([&] {
    if (asker == 0) return false;
    EnumThreadWindows(asker, FirstShownWindow, reinterpret_cast<LPARAM>(&picker));
    return picker != nullptr;
  });
  if (shown) ok = Capture(picker, folder / "windows-saves-import.bmp") && ok;
  if (picker != nullptr) PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  asking.join();
  return ok && shown ? 0 : 1;
}
