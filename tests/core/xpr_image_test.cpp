// SPDX-License-Identifier: GPL-3.0-or-later
// XPR0 pictures: DXT1 blocks in both of their modes, a swizzled texture whose
// texels tell where they were read from, a whole picture, and damaged files
// that must give no picture.
#include "core/saves/xpr_image.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/little_endian.h"
#include "tests/support/rgba_pixel.h"

namespace kallowen {
namespace {

constexpr std::uint32_t kHeaderBytes = 0x40;  // the console's files pad the header to here

std::uint32_t FormatWord(std::uint32_t format, std::uint32_t log2Width, std::uint32_t log2Height) {
  return 0x00010029u | format << 8 | log2Width << 20 | log2Height << 24;  // 2D, one level, as the console's
}

// An XPR0 file holding `pixels` after a header of kHeaderBytes.
std::vector<std::uint8_t> Xpr(std::uint32_t formatWord, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> file(kHeaderBytes, 0);
  file[0] = 'X';
  file[1] = 'P';
  file[2] = 'R';
  file[3] = '0';
  WriteLe32(&file[4], static_cast<std::uint32_t>(kHeaderBytes + pixels.size()));
  WriteLe32(&file[8], kHeaderBytes);
  WriteLe32(&file[0x0C], 0x00040001);  // one texture resource
  WriteLe32(&file[0x18], formatWord);
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

std::vector<std::uint8_t> Dxt1Block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
  std::vector<std::uint8_t> block(8);
  WriteLe16(&block[0], c0);
  WriteLe16(&block[2], c1);
  WriteLe32(&block[4], indices);
  return block;
}

using Rgba = kallowen::testing::Rgba;
constexpr auto At = kallowen::testing::PixelAt;

constexpr std::uint16_t kRed565 = 0xF800;
constexpr std::uint16_t kBlue565 = 0x001F;

// Texel i of a 4×4 block takes index i % 4: each row shows all four colours.
constexpr std::uint32_t kEachIndexPerRow = 0xE4E4E4E4;

TEST(XprImage, Dxt1FourColoursWhenTheFirstIsGreater) {
  const auto image = DecodeXprImage(Xpr(FormatWord(0x0C, 2, 2), Dxt1Block(kRed565, kBlue565, kEachIndexPerRow)));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 4u);
  ASSERT_EQ(image->height, 4u);
  for (std::uint32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(At(*image, 0, y), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(At(*image, 1, y), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(At(*image, 2, y), (Rgba{170, 0, 85, 255}));  // 2/3 c0 + 1/3 c1
    EXPECT_EQ(At(*image, 3, y), (Rgba{85, 0, 170, 255}));  // 1/3 c0 + 2/3 c1
  }
}

TEST(XprImage, Dxt1ThreeColoursAndTransparentBlackOtherwise) {
  const auto image = DecodeXprImage(Xpr(FormatWord(0x0C, 2, 2), Dxt1Block(kBlue565, kRed565, kEachIndexPerRow)));
  ASSERT_TRUE(image);
  EXPECT_EQ(At(*image, 0, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(At(*image, 1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(*image, 2, 2), (Rgba{127, 0, 127, 255}));  // halfway
  EXPECT_EQ(At(*image, 3, 3), (Rgba{0, 0, 0, 0}));
  // Equal colours are the same mode: index 3 is transparent.
  const auto equal = DecodeXprImage(Xpr(FormatWord(0x0C, 2, 2), Dxt1Block(kRed565, kRed565, 0xFFFFFFFF)));
  ASSERT_TRUE(equal);
  EXPECT_EQ(At(*equal, 0, 0), (Rgba{0, 0, 0, 0}));
}

// Texel n of the file (in Morton order) carries n in its red and blue.
std::vector<std::uint8_t> NumberedA8R8G8B8(std::size_t texels) {
  std::vector<std::uint8_t> pixels;
  for (std::size_t n = 0; n < texels; ++n) {
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(n), 0x40, static_cast<std::uint8_t>(n), 0x80});  // B G R A
  }
  return pixels;
}

TEST(XprImage, SwizzledTexelsComeFromTheirZOrderPlace) {
  const auto image = DecodeXprImage(Xpr(FormatWord(0x06, 2, 2), NumberedA8R8G8B8(16)));
  ASSERT_TRUE(image);
  // Morton order of a 4×4 texture: x's bits at 0 and 2, y's at 1 and 3.
  constexpr std::uint8_t kOrder[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(At(*image, x, y), (Rgba{kOrder[y][x], 0x40, kOrder[y][x], 0x80})) << x << "," << y;
    }
  }
}

TEST(XprImage, SwizzledWideTextureGoesOnAlongItsLongerSide) {
  // 8×2: the low bits interleave (x0 y0), then x's last two bits follow alone.
  const auto image = DecodeXprImage(Xpr(FormatWord(0x06, 3, 1), NumberedA8R8G8B8(16)));
  ASSERT_TRUE(image);
  EXPECT_EQ(At(*image, 1, 0)[0], 1);
  EXPECT_EQ(At(*image, 0, 1)[0], 2);
  EXPECT_EQ(At(*image, 2, 0)[0], 4);
  EXPECT_EQ(At(*image, 4, 0)[0], 8);
  EXPECT_EQ(At(*image, 7, 1)[0], 15);
}

TEST(XprImage, SixteenBitFormatsSpreadTheirChannelsToFullScale) {
  struct Case {
    std::uint32_t format;
    std::uint16_t texel;
    Rgba expected;
  };
  const Case cases[] = {
      {0x05, 0xF800, {255, 0, 0, 255}},   // R5G6B5
      {0x05, 0x07E0, {0, 255, 0, 255}},
      {0x05, 0x0010, {0, 0, 132, 255}},   // 16 of 31
      {0x02, 0x801F, {0, 0, 255, 255}},   // A1R5G5B5
      {0x02, 0x7C00, {255, 0, 0, 0}},
      {0x04, 0xF0F0, {0, 255, 0, 255}},   // A4R4G4B4
      {0x04, 0x8F00, {255, 0, 0, 136}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pixels(2);
    WriteLe16(pixels.data(), c.texel);
    const auto image = DecodeXprImage(Xpr(FormatWord(c.format, 0, 0), pixels));
    ASSERT_TRUE(image) << c.format;
    EXPECT_EQ(At(*image, 0, 0), c.expected) << std::hex << c.format << " " << c.texel;
  }
}

TEST(XprImage, WholeSavePictureDecodesBlockByBlockInRowOrder) {
  // 64×64 DXT1, as a save's: block (bx, by) solid red when bx == by, else solid blue.
  std::vector<std::uint8_t> pixels;
  for (int by = 0; by < 16; ++by) {
    for (int bx = 0; bx < 16; ++bx) {
      const auto block = Dxt1Block(kRed565, kBlue565, bx == by ? 0x00000000 : 0x55555555);
      pixels.insert(pixels.end(), block.begin(), block.end());
    }
  }
  const auto image = DecodeXprImage(Xpr(FormatWord(0x0C, 6, 6), pixels));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 64u);
  ASSERT_EQ(image->height, 64u);
  ASSERT_EQ(image->rgba.size(), 64u * 64u * 4u);
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const Rgba expected = x / 4 == y / 4 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
      ASSERT_EQ(At(*image, x, y), expected) << x << "," << y;
    }
  }
}

TEST(XprImage, DamagedFilesGiveNoPicture) {
  const std::vector<std::uint8_t> good = Xpr(FormatWord(0x0C, 3, 3), std::vector<std::uint8_t>(4 * 8, 0x11));
  ASSERT_TRUE(DecodeXprImage(good));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, auto change) {
    std::vector<std::uint8_t> file = good;
    change(file);
    cases.push_back({what, std::move(file)});
  };
  cases.push_back({"empty", {}});
  cases.push_back({"header cut before the format word", {good.begin(), good.begin() + 0x1B}});
  cases.push_back({"pixels cut short", {good.begin(), good.end() - 1}});
  with("wrong magic", [](auto& f) { f[3] = '1'; });
  with("total size past the end", [](auto& f) { WriteLe32(&f[4], static_cast<std::uint32_t>(f.size() + 1)); });
  with("total size short of the pixels", [](auto& f) { WriteLe32(&f[4], static_cast<std::uint32_t>(f.size() - 8)); });
  with("header size past the end", [](auto& f) { WriteLe32(&f[8], static_cast<std::uint32_t>(f.size() + 0x40)); });
  with("header size at the end", [](auto& f) { WriteLe32(&f[8], static_cast<std::uint32_t>(f.size())); });
  with("header size of the largest number", [](auto& f) { WriteLe32(&f[8], 0xFFFFFFFF); });
  with("header size within the header", [](auto& f) { WriteLe32(&f[8], 4); });
  with("width over 512", [](auto& f) { WriteLe32(&f[0x18], FormatWord(0x0C, 10, 3)); });
  with("height of 32768", [](auto& f) { WriteLe32(&f[0x18], FormatWord(0x0C, 3, 15)); });
  with("larger than the pixels held", [](auto& f) { WriteLe32(&f[0x18], FormatWord(0x0C, 4, 3)); });
  with("swizzled 32-bit needing more", [](auto& f) { WriteLe32(&f[0x18], FormatWord(0x06, 3, 3)); });
  with("unknown format", [](auto& f) { WriteLe32(&f[0x18], FormatWord(0x0E, 3, 3)); });  // DXT3
  with("format 0", [](auto& f) { WriteLe32(&f[0x18], FormatWord(0x00, 3, 3)); });
  for (const Case& c : cases) EXPECT_FALSE(DecodeXprImage(c.file)) << c.what;
}

}  // namespace
}  // namespace kallowen
