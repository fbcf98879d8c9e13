// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kallowen {

// What a long operation on a volume is doing.
enum class ProgressStep {
  Writing,      // a stick write puts the expanded layout onto the volume
  ReadingBack,  // the written range is read back from the device and compared
  Reading,      // a dump (or any read) copies bytes off the volume
};

// Told by the engine as an operation moves on. Front-ends only show it (the
// command line draws a meter; the window shows none): the engine decides
// what is done when, flushes included.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  virtual void Begin(ProgressStep step, std::uint64_t totalBytes) = 0;
  virtual void Advanced(std::uint64_t doneBytes) = 0;  // of the step's total, so far
  virtual void End() = 0;                              // the step is over, whether it succeeded or not
};

// Begin and End around one step; nothing when nobody watches.
class ProgressStepScope {
 public:
  ProgressStepScope(ProgressObserver* observer, ProgressStep step, std::uint64_t totalBytes)
      : observer_(observer) {
    if (observer_ != nullptr) observer_->Begin(step, totalBytes);
  }
  ~ProgressStepScope() {
    if (observer_ != nullptr) observer_->End();
  }
  ProgressStepScope(const ProgressStepScope&) = delete;
  ProgressStepScope& operator=(const ProgressStepScope&) = delete;

  void Advanced(std::uint64_t doneBytes) const {
    if (observer_ != nullptr) observer_->Advanced(doneBytes);
  }

 private:
  ProgressObserver* observer_;
};

}  // namespace kallowen
