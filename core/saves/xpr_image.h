// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kallowen {

// A decoded picture: `rgba` holds width × height texels, row by row, four
// bytes each (red, green, blue, alpha).
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  bool Empty() const { return width == 0 || height == 0; }
};

// The largest side a picture may have; the console's are 128 and 64.
inline constexpr std::uint32_t kMaxXprSide = 512;

// The texture of an XPR0 file (TitleImage.xbx, SaveImage.xbx): DXT1, or
// swizzled A8R8G8B8, R5G6B5, A1R5G5B5 or A4R4G4B4; its first level only.
// Nothing for a file that is short, damaged, claims more than it holds, holds
// another format, or a side over kMaxXprSide. Reads only within `file`.
std::optional<RgbaImage> DecodeXprImage(std::span<const std::uint8_t> file);

}  // namespace kallowen
