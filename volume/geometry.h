#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "volume/access_context.h"

namespace kallowen {

// The four figures of a drive's geometry that the report shows
// (text/geometry_report.h).
struct DiskGeometry {
  std::uint64_t Cylinders = 0;
  std::uint32_t TracksPerCylinder = 0;
  std::uint32_t SectorsPerTrack = 0;
  std::uint32_t BytesPerSector = 0;
};

// Asks the system for the geometry of the volume; nothing when it cannot be
// opened or does not answer. Defined once per platform. Linux opens the volume
// through the context's opener; Windows asks with a handle that needs no right
// to read, which every user gets, so there the context changes nothing.
std::optional<DiskGeometry> QueryGeometry(const std::string& volumePath, const AccessContext& context);

// Cylinders x tracks per cylinder x sectors per track x bytes per sector, in 64 bits.
constexpr std::uint64_t DiskSizeOf(const DiskGeometry& g) {
  return g.Cylinders * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector;
}

}  // namespace kallowen
