// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/forms/tree_picture.h"

#include <algorithm>
#include <array>

namespace kallowen::ui {

RgbaImage FittedPicture(const RgbaImage& picture, std::uint32_t side) {
  // The sampling below trusts width and height, so a buffer shorter than they promise gets the
  // placeholder too. The product is computed in size_t to avoid 32-bit overflow.
  if (picture.Empty() || side == 0 || picture.rgba.size() < std::size_t{picture.width} * picture.height * 4) {
    return PlaceholderPicture(side);
  }
  // The longer side fills the square; the other is centred in it, transparent around.
  const std::uint32_t longer = std::max(picture.width, picture.height);
  const auto scaled = [&](std::uint32_t length) {
    // 64-bit arithmetic keeps the product from overflowing. For side 32, a 128 by 64 picture
    // becomes 32 by 16, while the short side of a 256 by 1 picture would round to 0 and is raised
    // to 1.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{length} * side / longer));
  };
  const std::uint32_t width = scaled(picture.width);
  const std::uint32_t height = scaled(picture.height);
  RgbaImage fitted{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
  const std::uint32_t left = (side - width) / 2;
  const std::uint32_t top = (side - height) / 2;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The source rows and columns this pixel covers: at least one of each.
    const auto y0 = static_cast<std::uint32_t>(std::uint64_t{y} * picture.height / height);
    // When enlarging, both bounds can fall on the same row; the minimum of one row keeps count
    // above 0.
    const auto y1 = std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * picture.height / height));
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto x0 = static_cast<std::uint32_t>(std::uint64_t{x} * picture.width / width);
      const auto x1 = std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t{x + 1} * picture.width / width));
      std::array<std::uint64_t, 4> sum{};
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        for (std::uint32_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* texel = &picture.rgba[(std::size_t{sy} * picture.width + sx) * 4];
          // Weighting by alpha keeps the hidden colour of transparent texels out of the average.
          // One opaque red and one transparent texel give full red at alpha 127, not a darkened
          // red.
          for (std::size_t c = 0; c < 3; ++c) sum[c] += std::uint64_t{texel[c]} * texel[3];
          sum[3] += texel[3];
        }
      }
      const std::uint64_t count = std::uint64_t{y1 - y0} * (x1 - x0);
      std::uint8_t* out = &fitted.rgba[(std::size_t{top + y} * side + left + x) * 4];
      // With no alpha at all the colour is set to 0, avoiding a division by zero.
      for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : sum[c] / sum[3]);
      out[3] = static_cast<std::uint8_t>(sum[3] / count);
    }
  }
  return fitted;
}

RgbaImage PlaceholderPicture(std::uint32_t side) {
  RgbaImage square{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // Adding to x and y instead of subtracting from side avoids unsigned wrap-around.
      const bool edge = x == 0 || y == 0 || x + 1 == side || y + 1 == side;
      const std::uint8_t grey = edge ? 0xA0 : 0xE0;
      std::uint8_t* out = &square.rgba[(std::size_t{y} * side + x) * 4];
      out[0] = out[1] = out[2] = grey;
      out[3] = 0xFF;
    }
  }
  return square;
}

}  // namespace kallowen::ui
