// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures beside the tree's lines: scaled to the side the view asks for,
// each pixel the average of what it covers, and a placeholder where none is.
#include "ui/forms/tree_picture.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/rgba_pixel.h"

namespace kallowen::ui {
namespace {

using Rgba = kallowen::testing::Rgba;
constexpr auto At = kallowen::testing::PixelAt;

RgbaImage Filled(std::uint32_t width, std::uint32_t height, Rgba (*colour)(std::uint32_t x, std::uint32_t y)) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba c = colour(x, y);
      image.rgba.insert(image.rgba.end(), c.begin(), c.end());
    }
  }
  return image;
}

TEST(TreePicture, ShrinkingAveragesTheTexelsEachPixelCoversByTheirAlpha) {
  // 4×4: the left half red, the right half green but its top right 2×2 transparent white.
  const RgbaImage picture = Filled(4, 4, [](std::uint32_t x, std::uint32_t y) {
    if (x < 2) return Rgba{200, 0, 0, 255};
    if (y < 2) return Rgba{255, 255, 255, 0};
    return Rgba{0, 100, 0, 255};
  });
  const RgbaImage half = FittedPicture(picture, 2);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 2u);
  EXPECT_EQ(At(half, 0, 0), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(At(half, 1, 0), (Rgba{0, 0, 0, 0}));  // transparent: no white bleeds in
  EXPECT_EQ(At(half, 1, 1), (Rgba{0, 100, 0, 255}));

  const RgbaImage one = FittedPicture(picture, 1);
  EXPECT_EQ(At(one, 0, 0), (Rgba{133, 33, 0, 191}));  // 8 red and 4 green texels seen, a quarter clear
}

TEST(TreePicture, EnlargingRepeatsAndAWidePictureIsCentred) {
  const RgbaImage wide = Filled(2, 1, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  });
  const RgbaImage fitted = FittedPicture(wide, 4);
  ASSERT_EQ(fitted.width, 4u);
  EXPECT_EQ(At(fitted, 1, 0), (Rgba{0, 0, 0, 0}));  // above the picture
  EXPECT_EQ(At(fitted, 0, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(fitted, 1, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(fitted, 2, 1), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(At(fitted, 3, 3), (Rgba{0, 0, 0, 0}));  // below it
}

TEST(TreePicture, NoPictureOrATornOneGivesThePlaceholder) {
  RgbaImage torn{64, 64, std::vector<std::uint8_t>(100)};  // fewer bytes than its size says
  for (const RgbaImage& none : {RgbaImage{}, torn}) {
    const RgbaImage shown = FittedPicture(none, 32);
    EXPECT_EQ(shown.rgba, PlaceholderPicture(32).rgba);
    EXPECT_EQ(shown.width, 32u);
  }
  const RgbaImage placeholder = PlaceholderPicture(32);
  EXPECT_EQ(At(placeholder, 0, 0)[3], 255);
  EXPECT_NE(At(placeholder, 0, 0), At(placeholder, 16, 16));  // an edge around a plain inside
}

}  // namespace
}  // namespace kallowen::ui
