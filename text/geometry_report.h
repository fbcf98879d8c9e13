// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The geometry report: a drive's geometry as the lines the window's status
// panel and `kallowen-cli probe` show. The figures come from the system
// (volume/geometry.h, whose ShowGeometry asks and reports); the words are here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/disk_geometry.h"

namespace kallowen {

inline constexpr const char* kCannotDetermineGeometry = "Cannot determine geometry";

// The five report lines of a successful query, in display order.
std::array<std::string, 5> FormatGeometryLines(const DiskGeometry& geometry);

struct GeometryReport {
  bool ok = false;
  std::uint64_t DiskSize = 0;          // valid when ok
  std::array<std::string, 5> lines;    // when ok the five lines; else only lines[0], the failure text
};

// The report of a query's answer; nothing is the failure line alone.
GeometryReport ReportGeometry(const std::optional<DiskGeometry>& geometry);

}  // namespace kallowen
