// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/saves/xpr_image.h"

#include <array>

#include "core/little_endian.h"

namespace kallowen {
namespace {

// The file's header, then the texture resource's words.
constexpr std::size_t kTotalSizeOffset = 4;
// Also the offset of the first pixel byte, as the pixels follow the header directly.
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kFormatOffset = 0x18;
// 28 bytes: the format word is the furthest one read, so one size check against this covers every
// header field.
constexpr std::size_t kMinHeaderBytes = kFormatOffset + 4;

// The texture's format word: pixel format in bits 8–15, log2 of the width and
// height in bits 20–23 and 24–27.
constexpr std::uint32_t PixelFormat(std::uint32_t word) { return (word >> 8) & 0xFF; }
// Four bits allow exponents up to 15, so the caller must check the range before using them as a
// side.
constexpr std::uint32_t Log2Width(std::uint32_t word) { return (word >> 20) & 0xF; }
constexpr std::uint32_t Log2Height(std::uint32_t word) { return (word >> 24) & 0xF; }

// A code added here also needs a size in LevelBytes, which gives 0 for unknown ones, and a case in
// the decoder.
enum PixelFormatCode : std::uint32_t {
  kA1R5G5B5 = 0x02,
  kA4R4G4B4 = 0x04,
  kR5G6B5 = 0x05,
  kA8R8G8B8 = 0x06,
  kDxt1 = 0x0C,
};

using Texel = std::array<std::uint8_t, 4>;  // R, G, B, A

// `value` must fit in `bits`; the callers mask it first. One bit is handled apart because a single
// repeat would not fill the byte: 1 would give 0x80 | 0x40 = 0xC0.
constexpr std::uint8_t Expand(std::uint32_t value, int bits) {
  if (bits == 1) return value != 0 ? 0xFF : 0x00;
  // Repeats the high bits into the low ones (4 bits or more): full scale stays full scale.
  const std::uint32_t shifted = value << (8 - bits);
  return static_cast<std::uint8_t>(shifted | shifted >> bits);
}
static_assert(Expand(0x1F, 5) == 0xFF && Expand(0x3F, 6) == 0xFF && Expand(0xF, 4) == 0xFF && Expand(1, 1) == 0xFF);
static_assert(Expand(0, 5) == 0 && Expand(0x10, 5) == 0x84);

// There is no alpha in this format, so the texel is opaque: 0xF800 becomes FF 00 00 FF. DXT1 uses
// the same layout for its two stored colours.
Texel FromR5G6B5(std::uint32_t v) {
  return {Expand(v >> 11 & 0x1F, 5), Expand(v >> 5 & 0x3F, 6), Expand(v & 0x1F, 5), 0xFF};
}

// Bit 15 is all the alpha there is: 0x8000 is opaque black and 0x0000 transparent black.
Texel FromA1R5G5B5(std::uint32_t v) {
  return {Expand(v >> 10 & 0x1F, 5), Expand(v >> 5 & 0x1F, 5), Expand(v & 0x1F, 5), Expand(v >> 15 & 1, 1)};
}

// Each digit is doubled, so 0xA becomes 0xAA; alpha is the top digit.
Texel FromA4R4G4B4(std::uint32_t v) {
  return {Expand(v >> 8 & 0xF, 4), Expand(v >> 4 & 0xF, 4), Expand(v & 0xF, 4), Expand(v >> 12 & 0xF, 4)};
}

// The sum is computed as int, so 2 * 255 + 255 = 765 does not overflow the byte. Mix(255, 0) is
// 170 and Mix(0, 255) is 85.
std::uint8_t Mix(std::uint8_t major, std::uint8_t minor) {
  return static_cast<std::uint8_t>((2 * major + minor) / 3);
}

// The texel at (x, y) of a swizzled texture: the bits of x and y interleaved,
// x's lowest first, those of the longer side going on alone past the shorter.
std::uint32_t SwizzledIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // For an 8 by 2 texture, x = 5 and y = 1 give x's bit 0 at bit 0, y's bit 0 at bit 1, then x's
  // bits 1 and 2 at bits 2 and 3: 1 + 2 + 0 + 8 = 11. Both sides must be powers of two; then each
  // texel gets its own index below width × height, which keeps the pixel reads in range.
  std::uint32_t index = 0;
  int bit = 0;
  for (std::uint32_t mask = 1; mask < width || mask < height; mask <<= 1) {
    if (mask < width) index |= (x & mask ? 1u : 0u) << bit++;
    if (mask < height) index |= (y & mask ? 1u : 0u) << bit++;
  }
  return index;
}

// `rgba` must already have its full size, and x and y must lie inside the picture.
void Put(RgbaImage& image, std::uint32_t x, std::uint32_t y, const Texel& texel) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  for (std::size_t i = 0; i < 4; ++i) image.rgba[at + i] = texel[i];
}

void DecodeDxt1(std::span<const std::uint8_t> pixels, RgbaImage& image) {
  // Rounded up, because a side of 1 or 2 still occupies a whole block of 4 by 4 texels.
  const std::uint32_t blocksWide = (image.width + 3) / 4;
  const std::uint32_t blocksHigh = (image.height + 3) / 4;
  for (std::uint32_t by = 0; by < blocksHigh; ++by) {
    for (std::uint32_t bx = 0; bx < blocksWide; ++bx) {
      const std::uint8_t* block = pixels.data() + (std::size_t{by} * blocksWide + bx) * 8;
      const std::uint16_t c0 = ReadLe16(block);
      const std::uint16_t c1 = ReadLe16(block + 2);
      const std::uint32_t indices = ReadLe32(block + 4);
      std::array<Texel, 4> colours{FromR5G6B5(c0), FromR5G6B5(c1), Texel{}, Texel{}};
      for (std::size_t i = 0; i < 3; ++i) {
        // The order of the two raw 16-bit words, not of the expanded colours, selects the mode:
        // four opaque colours, or three and a transparent one.
        if (c0 > c1) {
          colours[2][i] = Mix(colours[0][i], colours[1][i]);
          colours[3][i] = Mix(colours[1][i], colours[0][i]);
        } else {
          // The fourth colour is left as the zeros it was created with.
          colours[2][i] = static_cast<std::uint8_t>((colours[0][i] + colours[1][i]) / 2);
        }
      }
      colours[2][3] = 0xFF;
      colours[3][3] = c0 > c1 ? 0xFF : 0x00;  // else transparent black
      for (std::uint32_t ty = 0; ty < 4; ++ty) {
        for (std::uint32_t tx = 0; tx < 4; ++tx) {
          const std::uint32_t x = bx * 4 + tx;
          const std::uint32_t y = by * 4 + ty;
          // A block on a picture smaller than 4 texels reaches past its edge; those texels have no
          // place in `rgba`.
          if (x >= image.width || y >= image.height) continue;
          // Two bits per texel, starting from the lowest: tx = 1, ty = 2 is the tenth texel and
          // takes bits 18 and 19.
          Put(image, x, y, colours[indices >> (2 * (ty * 4 + tx)) & 3]);
        }
      }
    }
  }
}

void DecodeSwizzled(std::span<const std::uint8_t> pixels, std::uint32_t format, RgbaImage& image) {
  const std::size_t bytesPerTexel = format == kA8R8G8B8 ? 4 : 2;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* at = pixels.data() + SwizzledIndex(x, y, image.width, image.height) * bytesPerTexel;
      // The default case stands for A4R4G4B4 alone: LevelBytes has ruled out unknown formats, and
      // DXT1 goes to DecodeDxt1.
      switch (format) {
        case kA8R8G8B8: Put(image, x, y, {at[2], at[1], at[0], at[3]}); break;  // stored B, G, R, A
        case kR5G6B5: Put(image, x, y, FromR5G6B5(ReadLe16(at))); break;
        case kA1R5G5B5: Put(image, x, y, FromA1R5G5B5(ReadLe16(at))); break;
        default: Put(image, x, y, FromA4R4G4B4(ReadLe16(at))); break;
      }
    }
  }
}

// The bytes the first level takes; 0 for a format not read here.
std::size_t LevelBytes(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  const std::size_t texels = std::size_t{width} * height;
  switch (format) {
    // 8 bytes per block: 128 by 128 takes 32 * 32 * 8 = 8192.
    case kDxt1: return std::size_t{(width + 3) / 4} * ((height + 3) / 4) * 8;
    case kA8R8G8B8: return texels * 4;
    case kR5G6B5:
    case kA1R5G5B5:
    case kA4R4G4B4: return texels * 2;
    default: return 0;
  }
}

}  // namespace

std::optional<RgbaImage> DecodeXprImage(std::span<const std::uint8_t> file) {
  // Has to come before the signature test and the ReadLe32 calls, which index the file without
  // checks of their own.
  if (file.size() < kMinHeaderBytes) return std::nullopt;
  if (file[0] != 'X' || file[1] != 'P' || file[2] != 'R' || file[3] != '0') return std::nullopt;
  const std::uint32_t totalBytes = ReadLe32(file.data() + kTotalSizeOffset);
  const std::uint32_t headerBytes = ReadLe32(file.data() + kHeaderSizeOffset);
  // A file shorter than it says it is has been cut; the pixels lie within both.
  if (totalBytes > file.size() || headerBytes < kMinHeaderBytes || headerBytes > totalBytes) return std::nullopt;

  // For example, 0x07700C00 means format 0x0C (DXT1) with both exponents 7, so 128 by 128.
  const std::uint32_t word = ReadLe32(file.data() + kFormatOffset);
  const std::uint32_t format = PixelFormat(word);
  if (Log2Width(word) > 9 || Log2Height(word) > 9) return std::nullopt;  // over kMaxXprSide
  static_assert(kMaxXprSide == 1u << 9);
  RgbaImage image;
  image.width = 1u << Log2Width(word);
  image.height = 1u << Log2Height(word);
  const std::size_t needed = LevelBytes(format, image.width, image.height);
  // The subtraction cannot wrap, since headerBytes is at most totalBytes by now. Bytes beyond
  // `needed` are ignored. The decoders rely on this check, as they do not test `pixels` for its
  // length.
  if (needed == 0 || needed > totalBytes - headerBytes) return std::nullopt;

  // Reached only once the sides and the data are checked, so this takes at most 512 * 512 * 4
  // bytes, 1 MiB.
  image.rgba.assign(std::size_t{image.width} * image.height * 4, 0);
  const std::span<const std::uint8_t> pixels = file.subspan(headerBytes, needed);
  if (format == kDxt1) {
    DecodeDxt1(pixels, image);
  } else {
    DecodeSwizzled(pixels, format, image);
  }
  return image;
}

}  // namespace kallowen
