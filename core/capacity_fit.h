#pragma once

#include <cstdint>
#include <optional>

#include "core/capacity.h"

namespace kallowen {

// Bytes of allocation table a stick of `deviceBytes` needs: one 2-byte entry
// per 16 KiB cluster, rounded up to a whole 4096-byte page.
constexpr std::uint64_t TableBytesFor(std::uint64_t deviceBytes) {
  const std::uint64_t clusters = (deviceBytes + 16383) / 16384;
  return (clusters * 2 + 4095) / 4096 * 4096;
}

// The table a capacity's layout carries: the 32 MB table in the head plus the gap.
constexpr std::uint64_t TableBytesOf(StickCapacity capacity) { return 4096 + GapSize(capacity); }

// The capacity whose table is the one the device needs; nothing when none is.
constexpr std::optional<StickCapacity> CapacitySuiting(std::uint64_t deviceBytes) {
  for (StickCapacity capacity : kStickCapacities) {
    if (TableBytesOf(capacity) == TableBytesFor(deviceBytes)) return capacity;
  }
  return std::nullopt;
}

static_assert(CapacitySuiting(32u << 20) == StickCapacity::Mb32);
static_assert(CapacitySuiting(256u << 20) == StickCapacity::Mb256);
static_assert(!CapacitySuiting((256u << 20) + 1));

}  // namespace kallowen
