#include "lmpostdither.h"

#include <gtest/gtest.h>

#include <vector>

#include "indexed_image_helpers.h"
#include "lmindexedimage.h"

namespace {

// Entries 0 to 7 are greys 10 * i; 8 and 9 are blues 135 and 140, far from
// black but not from grey 20.
std::vector<LmRGBColor> Palette() {
  std::vector<LmRGBColor> colors;
  for (uint8_t i = 0; i < 8; ++i)
    colors.push_back({uint8_t(10 * i), uint8_t(10 * i), uint8_t(10 * i)});
  colors.push_back({0, 0, 135});
  colors.push_back({0, 0, 140});
  return colors;
}

std::vector<uint8_t> Rows(std::initializer_list<std::vector<uint8_t>> inRows) {
  std::vector<uint8_t> pixels;
  for (const auto& row : inRows) pixels.insert(pixels.end(), row.begin(), row.end());
  return pixels;
}

TEST(ColorsFarApart, MoreThan128InSomeChannel) {
  const struct {
    LmRGBColor a, b;
    bool far;
  } cases[] = {
      {{0, 0, 0}, {129, 0, 0}, true},       {{0, 0, 0}, {128, 128, 128}, false},
      {{0, 0, 129}, {0, 0, 0}, true},       {{10, 200, 10}, {10, 71, 10}, true},
      {{10, 200, 10}, {10, 72, 10}, false}, {{255, 255, 255}, {127, 127, 127}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorsFarApart(c.a, c.b), c.far)
        << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
  }
}

TEST(LmDitherPairs, EdgeStrengthIsTheLargestChannelGradient) {
  // 3 x 3 images over a table whose entry 1 is given; entry 0 is black.
  const struct {
    const char* what;
    LmRGBColor color;
    std::vector<uint8_t> pixels;
    uint32_t strength;
  } cases[] = {
      {"flat", {90, 90, 90}, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 0},
      {"top row", {60, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 240},
      {"bottom row", {0, 60, 0}, {0, 0, 0, 0, 1, 0, 1, 1, 1}, 240},
      {"clamped", {0, 0, 100}, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 255},
      {"east", {30, 30, 30}, {0, 0, 0, 0, 0, 1, 0, 0, 0}, 60},
      {"east and north-east", {30, 30, 30}, {0, 0, 1, 0, 0, 1, 0, 0, 0}, 120},
      {"diagonals cancel", {50, 50, 50}, {1, 0, 1, 0, 0, 0, 1, 0, 1}, 0},
      {"largest channel", {20, 0, 40}, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 80},
  };
  for (const auto& c : cases) {
    auto image = MakeIndexedImage({{0, 0, 0}, c.color}, 3, c.pixels);
    LmDitherPairs pairs(image->LockPixels(), 3, 3, image->GetRowBytes(), image->GetColorTable());
    EXPECT_EQ(pairs.EdgeStrength(1, 1), c.strength) << c.what;
    image->UnlockPixels();
  }
}

TEST(PostDither, SwapsOnlyCandidatePairs) {
  // Three rows: the middle one is tested between the rows above and below.
  // Grey 40 above black gives an edge of exactly 180 at the first pixel.
  const std::vector<uint8_t> flat(9, 4), black(9, 0),
      edgeAtZ = {8, 0, 0, 0, 0}, edgeAtA2 = {0, 0, 0, 8, 8}, edgeBeyond = {0, 0, 0, 0, 8};
  const std::vector<uint8_t> pattern = {2, 7, 3, 7, 5}, swapped = {2, 3, 7, 7, 5};
  const struct {
    const char* what;
    std::vector<uint8_t> row, above, below;
    int transparent;  // -1: the plain variant
    std::vector<uint8_t> expected;
  } cases[] = {
      {"dither pair", pattern, flat, flat, -1, swapped},
      {"left neighbour equals A", {7, 7, 3, 7, 5}, flat, flat, -1, {7, 7, 3, 7, 5}},
      {"no repeat of A", {2, 7, 3, 6, 5}, flat, flat, -1, {2, 7, 3, 6, 5}},
      {"colours far apart", {8, 0, 9, 0, 5}, flat, flat, -1, {8, 0, 9, 0, 5}},
      {"colours just close enough", {8, 2, 9, 2, 5}, flat, flat, -1, {8, 9, 2, 2, 5}},
      {"edge at the first pixel", pattern, edgeAtZ, edgeAtZ, -1, pattern},
      {"edge at the second pixel", pattern, edgeAtA2, edgeAtA2, -1, pattern},
      {"edge of 180 at the first pixel", pattern, flat, black, -1, pattern},
      {"edge beyond the pair", pattern, edgeBeyond, edgeBeyond, -1, swapped},
      {"transparent A", pattern, flat, flat, 7, pattern},
      {"transparent B", pattern, flat, flat, 3, pattern},
      {"other transparent index", pattern, flat, flat, 2, swapped},
      {"earlier swaps are seen",
       {2, 7, 3, 7, 3, 7, 3, 7, 5},
       flat,
       flat,
       -1,
       {2, 3, 7, 7, 3, 3, 7, 7, 5}},
      {"last pair ends two before the edge",
       {2, 7, 3, 7, 3, 7, 3, 7},
       flat,
       flat,
       -1,
       {2, 3, 7, 7, 3, 7, 3, 7}},
  };
  for (const auto& c : cases) {
    const uint32_t width = uint32_t(c.row.size());
    const std::vector<uint8_t> above(c.above.begin(), c.above.begin() + width);
    const std::vector<uint8_t> below(c.below.begin(), c.below.begin() + width);
    auto image = MakeIndexedImage(Palette(), width, Rows({above, c.row, below}));
    if (c.transparent < 0) {
      PostDither(image.get());
    } else {
      PostDither(image.get(), uint8_t(c.transparent));
    }
    EXPECT_EQ(PixelsOf(*image), Rows({above, c.expected, below})) << c.what;
  }
}

TEST(PostDither, LeavesTheBorderRowsAndSmallImagesAlone) {
  // Every row is a dither pattern; only the inner rows may change.
  const std::vector<uint8_t> row = {2, 7, 3, 7, 5}, swapped = {2, 3, 7, 7, 5};
  std::vector<uint8_t> pixels, expected;
  for (int y = 0; y < 4; ++y) {
    pixels.insert(pixels.end(), row.begin(), row.end());
    const auto& out = (y == 0 || y == 3) ? row : swapped;
    expected.insert(expected.end(), out.begin(), out.end());
  }
  auto image = MakeIndexedImage(Palette(), 5, pixels);
  PostDither(image.get());
  EXPECT_EQ(PixelsOf(*image), expected);

  const struct {
    uint32_t width;
    std::vector<uint8_t> pixels;
  } small[] = {{4, Rows({{4, 4, 4, 4}, {2, 7, 3, 7}, {4, 4, 4, 4}})},
               {5, Rows({{2, 7, 3, 7, 5}, {2, 7, 3, 7, 5}})}};
  for (const auto& c : small) {
    auto tiny = MakeIndexedImage(Palette(), c.width, c.pixels);
    PostDither(tiny.get());
    EXPECT_EQ(PixelsOf(*tiny), c.pixels) << c.width << " wide";
  }
}

}  // namespace
