// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/forms/xpr_picture.h"

#include <algorithm>
#include <utility>

#include "core/little_endian.h"

namespace kallowen::ui::testing {
namespace {

// Builds small DXT1 textures in memory as XPR0 files, for use as test pictures. The three picture
// functions each hand a colour rule to MakeXprPicture, which samples it in 4×4 blocks. AppendBlock
// then encodes each block onto the end of the file, and the header is filled in last.
constexpr std::uint32_t kHeaderBytes = 0x40;

std::uint16_t To565(const Rgb& c) {
  return static_cast<std::uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
}

// Copies the high bits into the emptied low ones, so full scale stays full: 31 becomes 248 | 7 =
// 255.
Rgb From565(std::uint16_t v) {
  const auto expand = [](std::uint32_t value, int bits) {
    const std::uint32_t shifted = value << (8 - bits);
    return static_cast<std::uint8_t>(shifted | shifted >> bits);
  };
  return {expand(v >> 11 & 0x1F, 5), expand(v >> 5 & 0x3F, 6), expand(v & 0x1F, 5)};
}

int Distance(const Rgb& a, const Rgb& b) {
  int sum = 0;
  for (std::size_t i = 0; i < 3; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

void AppendBlock(const std::array<Rgb, 16>& texels, std::vector<std::uint8_t>& out) {
  std::pair<int, int> ends{0, 0};
  // Starts below zero so that even a block of one colour, whose distances are all 0, records a
  // pair.
  int widest = -1;
  for (int a = 0; a < 16; ++a) {
    for (int b = a; b < 16; ++b) {
      if (const int d = Distance(texels[a], texels[b]); d > widest) {
        widest = d;
        ends = {a, b};
      }
    }
  }
  std::uint16_t c0 = To565(texels[ends.first]);
  std::uint16_t c1 = To565(texels[ends.second]);
  // DXT1 reads a block as four-colour only when the first end is the greater; otherwise index 3
  // would mean transparent black.
  if (c0 < c1) std::swap(c0, c1);
  std::array<Rgb, 4> palette{From565(c0), From565(c1), Rgb{}, Rgb{}};
  for (std::size_t i = 0; i < 3; ++i) {
    palette[2][i] = static_cast<std::uint8_t>((2 * palette[0][i] + palette[1][i]) / 3);
    palette[3][i] = static_cast<std::uint8_t>((palette[0][i] + 2 * palette[1][i]) / 3);
  }
  std::uint32_t indices = 0;
  if (c0 != c1) {  // equal ends: every texel takes index 0
    for (int t = 0; t < 16; ++t) {
      std::uint32_t best = 0;
      for (std::uint32_t p = 1; p < 4; ++p) {
        if (Distance(texels[t], palette[p]) < Distance(texels[t], palette[best])) best = p;
      }
      // Two bits per texel, the first texel in the lowest bits.
      indices |= best << (2 * t);
    }
  }
  const std::size_t at = out.size();
  out.resize(at + 8);
  WriteLe16(&out[at], c0);
  WriteLe16(&out[at + 2], c1);
  WriteLe32(&out[at + 4], indices);
}

std::uint32_t Log2(std::uint32_t side) {
  std::uint32_t log = 0;
  while ((1u << log) < side) ++log;
  return log;
}

}  // namespace

// The side must be a power of two and at least 4, as blocks are whole and the header stores its
// logarithm. Side 64 gives 256 blocks of 8 bytes, 2112 bytes with the header.
std::vector<std::uint8_t> MakeXprPicture(std::uint32_t side, const std::function<Rgb(int x, int y)>& colour) {
  std::vector<std::uint8_t> file(kHeaderBytes, 0);
  const int s = static_cast<int>(side);
  for (int by = 0; by < s; by += 4) {
    for (int bx = 0; bx < s; bx += 4) {
      std::array<Rgb, 16> texels;
      for (int t = 0; t < 16; ++t) texels[t] = colour(bx + t % 4, by + t / 4);
      AppendBlock(texels, file);
    }
  }
  file[0] = 'X';
  file[1] = 'P';
  file[2] = 'R';
  file[3] = '0';
  // The size counts the header too, so it is written once all blocks are in.
  WriteLe32(&file[4], static_cast<std::uint32_t>(file.size()));
  WriteLe32(&file[8], kHeaderBytes);
  WriteLe32(&file[0x0C], 0x00040001);  // one texture resource
  WriteLe32(&file[0x18], 0x00010029u | 0x0Cu << 8 | Log2(side) << 20 | Log2(side) << 24);  // DXT1, 2D, one level
  return file;
}

std::vector<std::uint8_t> CheckeredFlagPicture(std::uint32_t side) {
  const int square = static_cast<int>(side) / 4;
  return MakeXprPicture(side, [square](int x, int y) {
    return (x / square + y / square) % 2 == 0 ? Rgb{245, 245, 245} : Rgb{20, 20, 20};
  });
}

std::vector<std::uint8_t> DiscPicture(std::uint32_t side, Rgb disc, Rgb ground) {
  const int s = static_cast<int>(side);
  return MakeXprPicture(side, [s, disc, ground](int x, int y) {
    // Doubled coordinates put the centre between the middle texels. For side 64 the limit is 44, a
    // radius of 22 texels.
    const int dx = 2 * x + 1 - s;
    const int dy = 2 * y + 1 - s;
    return dx * dx + dy * dy <= (s * 7 / 10) * (s * 7 / 10) ? disc : ground;
  });
}

std::vector<std::uint8_t> StripesPicture(std::uint32_t side, Rgb top, Rgb bottom) {
  const int s = static_cast<int>(side);
  return MakeXprPicture(side, [s, top, bottom](int x, int y) {
    Rgb shade;
    for (std::size_t i = 0; i < 3; ++i) shade[i] = static_cast<std::uint8_t>((top[i] * (s - y) + bottom[i] * y) / s);
    // Bands are a quarter side wide along x + y. At side 64, sums 0 to 15 are halved and 16 to 31
    // keep the full shade.
    if (((x + y) / (s / 4)) % 2 == 1) return shade;
    return Rgb{static_cast<std::uint8_t>(shade[0] / 2), static_cast<std::uint8_t>(shade[1] / 2),
               static_cast<std::uint8_t>(shade[2] / 2)};
  });
}

}  // namespace kallowen::ui::testing
