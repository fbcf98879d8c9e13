// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/format_size.h"

#include <array>

namespace kallowen {

// Counted in whole tenths of the unit, rounded to nearest, so a size just
// below the next unit reads "1.0 MiB" rather than "1024.0 KiB", and no
// floating point stands between the byte count and the text.
std::string FormatSize(std::uint64_t bytes) {
  static constexpr std::array<const char*, 5> kUnits{"B", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  std::size_t unit = 1;
  std::uint64_t tenths = 0;
  for (;; ++unit) {
    const std::uint64_t unitBytes = std::uint64_t{1} << (10 * unit);
    // bytes / unitBytes * 10, rounded, without overflowing 64 bits.
    tenths = bytes / unitBytes * 10 + ((bytes % unitBytes) * 10 + unitBytes / 2) / unitBytes;
    if (tenths < 10240 || unit + 1 == kUnits.size()) break;
  }
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

}  // namespace kallowen
