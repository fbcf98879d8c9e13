#pragma once

#include <string>

#include "core/fatx/check.h"
#include "volume/raw_volume.h"

namespace kallowen {

// Checks the FATX volume on a drive, or on an image file whose length stands
// for the medium's size. The volume is opened for reading only, shared.
// A volume that cannot be opened or read leaves its reason in `outcome`.
FatxCheckResult CheckVolume(const std::string& volumePath, const AccessContext& context);

// The same on a volume already open (a stick write's, after its read-back),
// from the size it reported at opening.
FatxCheckResult CheckVolume(RawVolume& volume);

}  // namespace kallowen
