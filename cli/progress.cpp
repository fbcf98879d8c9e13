#include "cli/progress.h"

#include <cstdio>

#include "volume/drive_list.h"

namespace kallowen::cli {

ProgressMeter::ProgressMeter(bool enabled, std::string label, std::uint64_t totalBytes)
    : enabled_(enabled),
      label_(std::move(label)),
      total_(totalBytes),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

void ProgressMeter::Update(std::uint64_t doneBytes) {
  done_ = doneBytes;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(100) && doneBytes < total_) return;
  lastDraw_ = now;
  Draw(doneBytes);
}

void ProgressMeter::Finish() {
  if (!enabled_) return;
  Draw(done_);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ProgressMeter::Draw(std::uint64_t doneBytes) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const int percent = total_ == 0 ? 100 : static_cast<int>(doneBytes * 100 / total_);
  const std::string speed =
      seconds > 0.0 ? FormatSize(static_cast<std::uint64_t>(static_cast<double>(doneBytes) / seconds)) + "/s"
                    : "";
  char line[160];
  const int width = std::snprintf(line, sizeof line, "%s  %s of %s  %3d%%  %s", label_.c_str(),
                                  FormatSize(doneBytes).c_str(), FormatSize(total_).c_str(), percent,
                                  speed.c_str());
  const std::size_t drawn = width > 0 ? static_cast<std::size_t>(width) : 0;
  // Blank out what a longer previous line left behind.
  const int padding = drawn < lastWidth_ ? static_cast<int>(lastWidth_ - drawn) : 0;
  std::fprintf(stderr, "\r%s%*s", line, padding, "");
  std::fflush(stderr);
  lastWidth_ = drawn;
}

ProgressSink::ProgressSink(RawVolume& volume, ProgressMeter& meter, std::uint64_t flushEveryBytes)
    : volume_(volume), meter_(meter), flushEvery_(flushEveryBytes) {}

Outcome ProgressSink::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (Outcome outcome = volume_.WriteAt(offset, bytes); !outcome.ok()) return outcome;
  written_ += bytes.size();
  unflushed_ += bytes.size();
  if (flushEvery_ > 0 && unflushed_ >= flushEvery_) {
    if (Outcome outcome = volume_.Flush(); !outcome.ok()) return outcome;
    unflushed_ = 0;
  }
  meter_.Update(written_);
  return Outcome::Success();
}

}  // namespace kallowen::cli
