// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "core/saves/xpr_image.h"

namespace kallowen::ui {

// What the tree shows beside a game or save, `side` pixels square: its
// picture scaled to fit (each pixel the average of the texels it covers,
// weighted by their alpha), or PlaceholderPicture when it has none.
RgbaImage FittedPicture(const RgbaImage& picture, std::uint32_t side);

// A plain grey square with a darker edge, where a game or save has no picture.
RgbaImage PlaceholderPicture(std::uint32_t side);

}  // namespace kallowen::ui
