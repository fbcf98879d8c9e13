// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kallowen {

// The four figures of a drive's geometry: what the system answers
// (volume/geometry.h asks it) and what the report words (text/geometry_report.h).
struct DiskGeometry {
  std::uint64_t Cylinders = 0;
  std::uint32_t TracksPerCylinder = 0;
  std::uint32_t SectorsPerTrack = 0;
  std::uint32_t BytesPerSector = 0;
};

// Cylinders x tracks per cylinder x sectors per track x bytes per sector, in 64 bits.
constexpr std::uint64_t DiskSizeOf(const DiskGeometry& g) {
  return g.Cylinders * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector;
}

}  // namespace kallowen
