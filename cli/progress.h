#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/layout_writer.h"
#include "volume/raw_volume.h"

namespace kallowen::cli {

// "writing  12.0 MiB of 32.0 MiB   37%   10.4 MiB/s" on one terminal line,
// redrawn in place on standard error. Silent when not enabled.
class ProgressMeter {
 public:
  ProgressMeter(bool enabled, std::string label, std::uint64_t totalBytes);
  void Update(std::uint64_t doneBytes);
  void Finish();  // the final figures and a line end

 private:
  void Draw(std::uint64_t doneBytes);

  bool enabled_;
  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::size_t lastWidth_ = 0;
};

// Passes writes on to the volume and counts them for the meter. When the
// figures are shown it flushes the volume every `flushEveryBytes`, so the
// speed is the device's and not the page cache's.
class ProgressSink final : public ByteSink {
 public:
  ProgressSink(RawVolume& volume, ProgressMeter& meter, std::uint64_t flushEveryBytes);
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

 private:
  RawVolume& volume_;
  ProgressMeter& meter_;
  std::uint64_t flushEvery_;
  std::uint64_t written_ = 0;
  std::uint64_t unflushed_ = 0;
};

}  // namespace kallowen::cli
