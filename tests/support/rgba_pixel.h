// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "core/saves/xpr_image.h"

namespace kallowen::testing {

using Rgba = std::array<std::uint8_t, 4>;

// The pixel at column `x`, row `y`.
inline Rgba PixelAt(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

}  // namespace kallowen::testing
