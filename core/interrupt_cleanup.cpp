#include "core/interrupt_cleanup.h"

#include <csignal>
#include <cstring>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

namespace kallowen {
namespace {

// Longer names than PATH_MAX are refused by the system anyway.
constexpr std::size_t kPathBytes = 4096;
char pendingPath[kPathBytes];
volatile std::sig_atomic_t pendingSet = 0;

#ifndef _WIN32
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingAndEnd(int signalNumber) {
  if (pendingSet) unlink(pendingPath);
  // SA_RESETHAND put the default action back; it ends the program as soon as
  // this handler returns, with the status a shell expects.
  raise(signalNumber);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kInterrupts) sigaddset(&set, signalNumber);
  return set;
}

static_assert(sizeof(sigset_t) <= 128, "InterruptsHeld::saved_ is too small for a sigset_t");
#endif

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
#ifndef _WIN32
  struct sigaction action {};
  action.sa_handler = RemovePendingAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kInterrupts) {
    struct sigaction old {};
    // A shell starts background jobs with SIGINT ignored: leave it so.
    if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void PendingTemporary::Set(const char* path) {
  pendingSet = 0;
  const std::size_t length = std::strlen(path);
  if (length >= kPathBytes) return;
  std::memcpy(pendingPath, path, length + 1);
  pendingSet = 1;
}

void PendingTemporary::Clear() { pendingSet = 0; }

InterruptsHeld::InterruptsHeld() {
#ifndef _WIN32
  const sigset_t interrupts = Interrupts();
  sigset_t saved;
  held_ = pthread_sigmask(SIG_BLOCK, &interrupts, &saved) == 0;
  std::memcpy(saved_, &saved, sizeof saved);
#endif
}

InterruptsHeld::~InterruptsHeld() {
#ifndef _WIN32
  if (!held_) return;
  sigset_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
}

}  // namespace kallowen
