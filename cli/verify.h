#pragma once

#include <cstdint>
#include <string>

#include "cli/progress.h"
#include "core/outcome.h"
#include "core/working_image.h"

namespace kallowen::cli {

struct VerifyResult {
  Outcome outcome;                    // why the volume could not be read back, if it could not
  bool matches = false;               // meaningful when outcome is ok
  std::uint64_t firstDifference = 0;  // the first offset that differs, when it does not match
};

// Reads the range the expanded layout of `image` with `gapBytes` occupies back
// from the volume, past the cache, and compares it with that layout.
VerifyResult VerifyExpandedLayout(const WorkingImage& image, std::uint64_t gapBytes,
                                  const std::string& volumePath, ProgressMeter& meter);

}  // namespace kallowen::cli
