// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX's side of core/interrupt_cleanup.h: signal handlers that remove the
// pending temporary file, then end the program with the signal that came.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "core/interrupt_cleanup.h"

namespace kallowen {
namespace {

// Longer names than PATH_MAX are refused by the system anyway.
constexpr std::size_t kPathBytes = 4096;
char pendingPath[kPathBytes];
volatile std::sig_atomic_t pendingFolder = -1;
volatile std::sig_atomic_t pendingSet = 0;
volatile std::sig_atomic_t stopArmed = 0;   // a StopRequests lives
volatile std::sig_atomic_t stopWanted = 0;  // … and a first Ctrl+C came

// The signals whose default action ends the program, besides SIGPIPE (below)
// and those a fault raises (SEGV, BUS, ILL, FPE, ABRT, TRAP, SYS), after
// which nothing is trusted any more.
constexpr int kEnding[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                           SIGXCPU, SIGPROF, SIGVTALRM, SIGIO,
#ifdef SIGPWR
                           SIGPWR,
#endif
#ifdef SIGSTKFLT
                           SIGSTKFLT,
#endif
};

void RemovePending() {
  if (!pendingSet) return;
  if (pendingFolder >= 0) {
    unlinkat(pendingFolder, pendingPath, 0);
  } else {
    unlink(pendingPath);
  }
}

extern "C" void RemovePendingAndEnd(int signalNumber) {
  if (stopArmed && !stopWanted && (signalNumber == SIGINT || signalNumber == SIGTERM)) {
    // Noted for the change under way to stop at its next safe point; the
    // handler goes back in place (SA_RESETHAND took it) for a second one.
    stopWanted = 1;
    struct sigaction again {};
    again.sa_handler = RemovePendingAndEnd;
    again.sa_flags = SA_RESETHAND;
    sigemptyset(&again.sa_mask);
    sigaction(signalNumber, &again, nullptr);
    return;
  }
  RemovePending();
  // SA_RESETHAND put the default action back; the signal stays blocked while
  // this handler runs, so it ends the program as soon as the handler
  // returns, with the status a shell expects.
  raise(signalNumber);
}

// Installed without SA_RESETHAND: outside a save, returning lets the write
// that raised it fail with EPIPE.
extern "C" void RemovePendingAndEndIfSaving(int signalNumber) {
  if (!pendingSet) return;
  RemovePending();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);
}

template <typename Each>
void ForEachHandled(Each each) {
  for (int signalNumber : kEnding) each(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) each(signalNumber);
  each(SIGPIPE);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  ForEachHandled([&](int signalNumber) { sigaddset(&set, signalNumber); });
  return set;
}

static_assert(sizeof(sigset_t) <= 128, "InterruptsHeld::saved_ is too small for a sigset_t");

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  ForEachHandled([](int signalNumber) {
    struct sigaction old {};
    // A shell starts background jobs with SIGINT ignored, and `nohup` SIGHUP:
    // leave what was ignored so.
    if (sigaction(signalNumber, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    const bool pipe = signalNumber == SIGPIPE;
    action.sa_handler = pipe ? RemovePendingAndEndIfSaving : RemovePendingAndEnd;
    action.sa_flags = pipe ? SA_RESTART : SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  });
  std::signal(SIGXFSZ, SIG_IGN);
}

void PendingTemporary::Set(int folder, const char* name) {
  pendingSet = 0;
  const std::size_t length = std::strlen(name);
  if (length >= kPathBytes) return;
  std::memcpy(pendingPath, name, length + 1);
  pendingFolder = folder;
  pendingSet = 1;
}

void PendingTemporary::Clear() { pendingSet = 0; }

StopRequests::StopRequests() {
  stopWanted = 0;
  stopArmed = 1;
}

StopRequests::~StopRequests() { stopArmed = 0; }

bool StopRequests::Requested() { return stopWanted != 0; }

InterruptsHeld::InterruptsHeld() {
  const sigset_t interrupts = Interrupts();
  sigset_t saved;
  held_ = pthread_sigmask(SIG_BLOCK, &interrupts, &saved) == 0;
  std::memcpy(saved_, &saved, sizeof saved);
}

InterruptsHeld::~InterruptsHeld() {
  if (!held_) return;
  sigset_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace kallowen
