/*
 * Turns a byte count into short text in steps of 1024, with one decimal from 1 KiB up: 1536 gives
 * "1.5 KiB".
 */
#include <array>
#include <cstdio>

#include "volume/drive_list.h"

namespace kallowen {

std::string FormatSize(std::uint64_t bytes) {
  static constexpr std::array<const char*, 5> kUnits{"B", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // TiB is the last unit, so 2048 TiB stays "2048.0 TiB".
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace kallowen
