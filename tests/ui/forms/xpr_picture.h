// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kallowen::ui::testing {

using Rgb = std::array<std::uint8_t, 3>;

// An XPR0 file as the console writes TitleImage.xbx (side 128) and
// SaveImage.xbx (side 64): a DXT1 texture of `side` × `side` whose texel (x, y)
// is `colour(x, y)` as near as DXT1 comes. Each block takes the two colours of
// its texels farthest apart as its ends, in its four-colour mode.
std::vector<std::uint8_t> MakeXprPicture(std::uint32_t side, const std::function<Rgb(int x, int y)>& colour);

// Pictures that tell each other apart at 32 pixels.
std::vector<std::uint8_t> CheckeredFlagPicture(std::uint32_t side);                 // black and white squares
std::vector<std::uint8_t> DiscPicture(std::uint32_t side, Rgb disc, Rgb ground);    // a disc on a ground
std::vector<std::uint8_t> StripesPicture(std::uint32_t side, Rgb top, Rgb bottom);  // diagonal bands shading top to bottom

}  // namespace kallowen::ui::testing
