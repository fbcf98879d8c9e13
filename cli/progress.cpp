/*
 * Draws a progress line on standard error and rewrites it in place. Begin resets the figures and
 * the clock for a step, Advanced stores each new count but draws at intervals, and End draws the
 * last count and closes the line, so a step needs them in that order.
 */
#include "cli/progress.h"

#include <cstdio>

#include "cli/console_output.h"
#include "text/format_size.h"
#include "volume/drive_list.h"

namespace kallowen::cli {

namespace {

const char* LabelOf(ProgressStep step) {
  switch (step) {
    case ProgressStep::Writing: return "writing  ";
    case ProgressStep::ReadingBack: return "verifying";
    case ProgressStep::Reading: return "reading  ";
  }
  return "";
}

}  // namespace

void ProgressMeter::Begin(ProgressStep step, std::uint64_t totalBytes) {
  label_ = LabelOf(step);
  total_ = totalBytes;
  done_ = 0;
  lastWidth_ = 0;
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = start_;
}

void ProgressMeter::Advanced(std::uint64_t doneBytes) {
  done_ = doneBytes;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // At most one redraw in 100 ms, except that reaching the total is drawn at once.
  if (now - lastDraw_ < std::chrono::milliseconds(100) && doneBytes < total_) return;
  lastDraw_ = now;
  Draw(doneBytes);
}

void ProgressMeter::End() {
  if (!enabled_) return;
  Draw(done_);
  WriteErr("\n");
  std::fflush(stderr);
}

void ProgressMeter::Draw(std::uint64_t doneBytes) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // A step of no bytes counts as finished, which also avoids a division by zero. The fraction is
  // cut: 37.5 shows as 37.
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
  // The carriage return restarts the line; "%*s" with an empty string prints `padding` blanks, 4
  // when 50 characters follow 54.
  PrintErr("\r%s%*s", line, padding, "");
  std::fflush(stderr);
  lastWidth_ = drawn;
}

}  // namespace kallowen::cli
