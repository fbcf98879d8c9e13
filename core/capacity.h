#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kallowen {

// The head of an image: the FATX volume header (4096 bytes) and the allocation
// table of a 32 MB volume (4096 bytes). It is always written unchanged.
inline constexpr std::uint64_t HeadSize = 0x2000;

// The sticks an image can be expanded for; the value is the size in MB.
enum class StickCapacity { Mb32 = 32, Mb64 = 64, Mb128 = 128, Mb256 = 256 };

inline constexpr std::array<StickCapacity, 4> kStickCapacities{
    StickCapacity::Mb32, StickCapacity::Mb64, StickCapacity::Mb128, StickCapacity::Mb256};

constexpr int Megabytes(StickCapacity capacity) { return static_cast<int>(capacity); }

// Zero bytes inserted after the head: the growth of an allocation table with one
// 2-byte entry per 16 KiB cluster (128 bytes per MB), measured from the 32 MB table.
constexpr std::uint64_t GapSize(StickCapacity capacity) {
  switch (capacity) {
    case StickCapacity::Mb32: return 0x0;
    case StickCapacity::Mb64: return 0x1000;
    case StickCapacity::Mb128: return 0x3000;
    case StickCapacity::Mb256: return 0x7000;
  }
  return 0;
}

static_assert(GapSize(StickCapacity::Mb256) == 128u * 256u - 4096u);

constexpr std::optional<StickCapacity> CapacityFromMegabytes(int megabytes) {
  for (StickCapacity capacity : kStickCapacities) {
    if (Megabytes(capacity) == megabytes) return capacity;
  }
  return std::nullopt;
}

}  // namespace kallowen
