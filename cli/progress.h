#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/progress_observer.h"

namespace kallowen::cli {

// "writing  12.0 MiB of 32.0 MiB   37%   10.4 MiB/s" on one terminal line,
// redrawn in place on standard error, one line per step the engine reports.
// Silent when not enabled.
class ProgressMeter final : public ProgressObserver {
 public:
  explicit ProgressMeter(bool enabled) : enabled_(enabled) {}

  void Begin(ProgressStep step, std::uint64_t totalBytes) override;
  void Advanced(std::uint64_t doneBytes) override;
  void End() override;  // the final figures and a line end

 private:
  void Draw(std::uint64_t doneBytes);

  bool enabled_;
  std::string label_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::size_t lastWidth_ = 0;
};

}  // namespace kallowen::cli
