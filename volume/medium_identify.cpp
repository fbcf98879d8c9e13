// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/medium_identify.h"

namespace kallowen {

// The probes are built anew for each call, since they depend on path and isDrive.
MediumContents IdentifyMedium(ByteSource& source, const std::string& path, bool isDrive) {
  return IdentifyContents(source, PlatformContentsProbes(path, isDrive));
}

}  // namespace kallowen
