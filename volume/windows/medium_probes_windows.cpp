// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: other file systems and partition tables by the signatures of
// core/contents (FAT, exFAT, NTFS, ISO 9660, MBR, GPT); an image file is read
// whole up to its first byte that is not 0 (its sparse ranges are not asked).
#include "volume/medium_identify.h"

namespace kallowen {

ContentsProbes PlatformContentsProbes(const std::string&, bool isDrive) {
  ContentsProbes probes;
  probes.sampled = isDrive;
  return probes;
}

}  // namespace kallowen
