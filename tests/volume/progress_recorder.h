#pragma once

#include <cstdint>
#include <vector>

#include "core/progress_observer.h"

namespace kallowen::testing {

// Keeps what the engine told of its progress; checks that figures only grow.
class ProgressRecorder final : public ProgressObserver {
 public:
  void Begin(ProgressStep step, std::uint64_t totalBytes) override {
    steps.push_back(step);
    total = totalBytes;
    last = 0;
    ended = false;
  }
  void Advanced(std::uint64_t doneBytes) override {
    if (doneBytes < last || doneBytes > total) backwards = true;
    last = doneBytes;
  }
  void End() override { ended = true; }

  std::vector<ProgressStep> steps;
  std::uint64_t total = 0;
  std::uint64_t last = 0;
  bool ended = false;
  bool backwards = false;  // a figure fell or passed the total
};

}  // namespace kallowen::testing
