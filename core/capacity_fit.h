#pragma once

#include <cstdint>
#include <optional>

#include "core/capacity.h"
#include "core/fatx/geometry.h"

namespace kallowen {

// Bytes of allocation table a stick of `deviceBytes` needs: the FATX rule
// (FatxTableBytesFor), so that `write --capacity auto` and the check agree.
constexpr std::uint64_t TableBytesFor(std::uint64_t deviceBytes) { return FatxTableBytesFor(deviceBytes); }

// The table a capacity's layout carries: the 32 MB table in the head plus the gap.
constexpr std::uint64_t TableBytesOf(StickCapacity capacity) { return 4096 + GapSize(capacity); }

// The capacity whose table is the one the device needs; nothing when none is.
constexpr std::optional<StickCapacity> CapacitySuiting(std::uint64_t deviceBytes) {
  for (StickCapacity capacity : kStickCapacities) {
    if (TableBytesOf(capacity) == TableBytesFor(deviceBytes)) return capacity;
  }
  return std::nullopt;
}

// Each layout's table is the one its own size needs.
static_assert(TableBytesOf(StickCapacity::Mb32) == FatxTableBytesFor(32u << 20));
static_assert(TableBytesOf(StickCapacity::Mb64) == FatxTableBytesFor(64u << 20));
static_assert(TableBytesOf(StickCapacity::Mb128) == FatxTableBytesFor(128u << 20));
static_assert(TableBytesOf(StickCapacity::Mb256) == FatxTableBytesFor(256u << 20));
static_assert(CapacitySuiting(8u << 20) == StickCapacity::Mb32);
static_assert(CapacitySuiting((256u << 20) + 16383) == StickCapacity::Mb256);
static_assert(!CapacitySuiting((256u << 20) + 16384));

}  // namespace kallowen
