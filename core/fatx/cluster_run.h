// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kallowen {

// How many clusters of `chain` from index `from` on follow one another on the
// medium (chain[from], chain[from] + 1, …), at most `most` and at least one:
// such a run is read or written in one go. `from` must be inside the chain.
inline std::size_t ConsecutiveClusters(std::span<const std::uint32_t> chain, std::size_t from, std::size_t most) {
  std::size_t count = 1;
  while (from + count < chain.size() && count < most && chain[from + count] == chain[from] + count) ++count;
  return count;
}

}  // namespace kallowen
