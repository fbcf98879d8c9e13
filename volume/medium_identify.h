// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/byte_source.h"
#include "core/contents/medium_contents.h"

namespace kallowen {

// What the platform adds to the identification of what a medium holds:
// Linux asks libblkid (as the mkfs tools do) and reads a sparse file's data
// ranges past its holes; Windows reads the few signatures core/contents
// knows. Each platform defines it in volume/<platform>/medium_probes_<platform>.cpp.
// `path` is the medium's path, opened again for reading where a probe needs
// its own handle; `isDrive`: a drive, sampled beyond its start.
ContentsProbes PlatformContentsProbes(const std::string& path, bool isDrive);

// What `source`, the medium at `path`, holds (core/contents/medium_contents.h).
MediumContents IdentifyMedium(ByteSource& source, const std::string& path, bool isDrive);

}  // namespace kallowen
