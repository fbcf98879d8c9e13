// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' side of core/interrupt_cleanup.h: Ctrl+C, Ctrl+Break and closing
// the console reach a console control handler, which Windows runs on a thread
// of its own while the save goes on. The handler removes the temporary file
// and lets the default handler end the program, as an unhandled Ctrl+C does.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/interrupt_cleanup.h"
#include "core/windows_path.h"

namespace kallowen {
namespace {

// Held by InterruptsHeld and by the handler: a file is never created without
// being named pending, nor renamed while still named, as far as the handler sees.
std::recursive_mutex pendingLock;
std::wstring pendingPath;  // empty when no save is under way
std::atomic<bool> stopArmed{false};   // a StopRequests lives
std::atomic<bool> stopWanted{false};  // … and a first Ctrl+C came

BOOL WINAPI RemovePendingOnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // A first Ctrl+C during a change that can stop at a safe point: noted, handled.
  if (event != CTRL_CLOSE_EVENT && stopArmed && !stopWanted.exchange(true)) return TRUE;
  std::lock_guard<std::recursive_mutex> held(pendingLock);
  // The temporary file is open with sharing for deletion: it goes once its
  // handle closes, which ending the program does.
  if (!pendingPath.empty()) DeleteFileW(pendingPath.c_str());
  pendingPath.clear();
  return FALSE;  // on to the default handler, which ends the program
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() { SetConsoleCtrlHandler(RemovePendingOnInterrupt, TRUE); }

// Windows has no folder descriptors: the name is always a whole path.
void PendingTemporary::Set(int /*folder*/, const char* path) {
  std::lock_guard<std::recursive_mutex> held(pendingLock);
  // Created under this name already, so it converts.
  pendingPath = WindowsPath(path).value_or(std::wstring());
}

void PendingTemporary::Clear() {
  std::lock_guard<std::recursive_mutex> held(pendingLock);
  pendingPath.clear();
}

StopRequests::StopRequests() {
  stopWanted = false;
  stopArmed = true;
}

StopRequests::~StopRequests() { stopArmed = false; }

bool StopRequests::Requested() { return stopWanted; }

InterruptsHeld::InterruptsHeld() {
  pendingLock.lock();
  held_ = true;
}

InterruptsHeld::~InterruptsHeld() {
  if (held_) pendingLock.unlock();
}

}  // namespace kallowen
