// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/geometry_report.h"

#include <cinttypes>
#include <cstdio>

namespace kallowen {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[96];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

// 64-bit figures are printed whole, unsigned; the three 32-bit ones as signed
// numbers, as the report has always shown them.
std::array<std::string, 5> FormatGeometryLines(const DiskGeometry& g) {
  return {
      Format("Cylinders = %" PRIu64, g.Cylinders),
      Format("Tracks per cylinder = %" PRId32, static_cast<std::int32_t>(g.TracksPerCylinder)),
      Format("Sectors per track = %" PRId32, static_cast<std::int32_t>(g.SectorsPerTrack)),
      Format("Bytes per sector = %" PRId32, static_cast<std::int32_t>(g.BytesPerSector)),
      Format("Disk size = %" PRIu64 " (Bytes) ", DiskSizeOf(g)),
  };
}

GeometryReport ReportGeometry(const std::optional<DiskGeometry>& geometry) {
  GeometryReport report;
  if (!geometry) {
    report.lines[0] = kCannotDetermineGeometry;
    return report;
  }
  report.ok = true;
  report.DiskSize = DiskSizeOf(*geometry);
  report.lines = FormatGeometryLines(*geometry);
  return report;
}

}  // namespace kallowen
