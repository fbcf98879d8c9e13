#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/disk_geometry.h"
#include "text/geometry_report.h"
#include "volume/access_context.h"

namespace kallowen {

// Asks the system for the geometry of the volume; nothing when it cannot be
// opened or does not answer. Defined once per platform. Linux opens the volume
// through the context's opener; Windows asks with a handle that needs no right
// to read, which every user gets, so there the context changes nothing.
std::optional<DiskGeometry> QueryGeometry(const std::string& volumePath, const AccessContext& context);

// Asks the system for the volume's geometry (QueryGeometry) and words it (ReportGeometry).
inline GeometryReport ShowGeometry(const std::string& volumePath, const AccessContext& context) {
  return ReportGeometry(QueryGeometry(volumePath, context));
}

}  // namespace kallowen
