#pragma once

#include <cstdint>
#include <string>

#include "core/capacity.h"
#include "core/outcome.h"
#include "core/progress_observer.h"
#include "core/working_image.h"
#include "volume/raw_volume.h"

namespace kallowen {

struct VerifyResult {
  Outcome outcome;                    // why the volume could not be read back, if it could not
  bool matches = false;               // meaningful when outcome is ok
  std::uint64_t firstDifference = 0;  // the first offset that differs, when it does not match
};

// Reads the range that the layout of `image` for `capacity` occupies back from
// `volume`, as it reads (after RawVolume::PrepareReadBack, or opened for
// UncachedRead: what the device holds, not what was handed to it), and
// compares it with that layout, telling `progress` as it goes. A volume that
// ends early differs where it ends.
VerifyResult VerifyStick(const WorkingImage& image, RawVolume& volume, StickCapacity capacity,
                         ProgressObserver* progress = nullptr);

// The same on the volume at `volumePath`, opened for UncachedRead through `context`.
VerifyResult VerifyStick(const WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                         StickCapacity capacity, ProgressObserver* progress = nullptr);

}  // namespace kallowen
