#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/capacity.h"
#include "core/outcome.h"
#include "core/working_image.h"

namespace kallowen {

struct VerifyResult {
  Outcome outcome;                    // why the volume could not be read back, if it could not
  bool matches = false;               // meaningful when outcome is ok
  std::uint64_t firstDifference = 0;  // the first offset that differs, when it does not match
};

// Told how many bytes have been compared so far.
using VerifyProgress = std::function<void(std::uint64_t comparedBytes)>;

// Reads the range that the layout of `image` for `capacity` occupies back from
// the volume, past the system's cache (what the device holds, not what was
// handed to it), and compares it with that layout. A volume that ends early
// differs where it ends.
VerifyResult VerifyStick(const WorkingImage& image, const std::string& volumePath, StickCapacity capacity,
                         const VerifyProgress& progress = {});

}  // namespace kallowen
