#pragma once

namespace kallowen {

// For a program that saves image files from a shell (the command-line tool):
// a signal whose default action ends the program (INT, TERM, HUP, QUIT, ALRM,
// USR1, USR2, XCPU, VTALRM, PROF, IO, PWR, STKFLT and the real-time ones) arriving
// during a save removes its temporary file, then ends the program with that
// signal, as if no handler had been there. Signals the program was started
// with ignored stay ignored.
//
// SIGPIPE does the same while a temporary file is pending; at any other time
// it is ignored, so a write into a pipe whose reader has left fails with
// EPIPE and is reported as a failed write instead of ending the program
// without a word. SIGXFSZ is ignored, so a file-size limit (ulimit -f) is a
// failed write (EFBIG) that the save reports and cleans up like any other.
// Process-wide. On Windows, Ctrl+C, Ctrl+Break and closing the console reach
// a console control handler that does the same (interrupt_cleanup_windows.cpp).
void RemoveTemporaryFilesOnInterrupt();

// The temporary file a save is writing, which a handler of the signals above
// removes. Its name is copied into a fixed buffer, so the handler only reads
// memory and calls unlinkat.
class PendingTemporary {
 public:
  PendingTemporary() = default;
  ~PendingTemporary() { Clear(); }
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;

  // Names the file now under way: `name` inside the open folder `folder`, or
  // a whole path where `folder` is negative. A name too long for the buffer
  // cannot be removed by the handler; it could not be created either (PATH_MAX).
  void Set(int folder, const char* name);
  void Set(const char* path) { Set(-1, path); }
  void Clear();
};

// Holds back the signals above while it lives, so that creating a file and
// naming it pending (or renaming it and forgetting it) happen as one step.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  unsigned char saved_[128];  // the thread's signal mask (a sigset_t) while held
  bool held_ = false;
};

// While one lives, a first Ctrl+C (SIGINT, SIGTERM; on Windows Ctrl+C or
// Ctrl+Break) does not end the program: it is noted, for a long change to
// stop at its next safe point (an import at a save's edge) and say what it
// wrote. A second one ends the program as before. Needs
// RemoveTemporaryFilesOnInterrupt's handlers in place.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
  static bool Requested();
};

}  // namespace kallowen
