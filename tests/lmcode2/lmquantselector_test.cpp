#include "lmquantselector.h"

#include <gtest/gtest.h>

#include <vector>

#include "indexed_image_helpers.h"
#include "lmindexedimage.h"

namespace {

TEST(SelectColors, AllowsEveryEntryWhenTheTableIsSmallEnough) {
  auto image = MakeIndexedImage({{10, 20, 30}, {200, 0, 0}}, 2, {0, 1});
  const auto fixed = MakeColorTable(std::vector<LmRGBColor>(40, LmRGBColor{5, 5, 5}));
  for (uint32_t desired : {40u, 41u, 256u}) {
    uint8_t allowed[256] = {};
    SelectColors(image.get(), fixed.get(), desired, allowed);
    EXPECT_EQ(std::vector<uint8_t>(allowed, allowed + 256), std::vector<uint8_t>(256, 1))
        << desired << " colours";
  }
}

TEST(SelectColors, EachPaletteColourTakesTheNearestFreeEntry) {
  // The image's 32-colour palette is its four greys followed by black
  // fillers. The greys take their own entries; each black filler then takes
  // the darkest entry still free, so of the 33 entries only the brightest
  // untaken one (31) stays unflagged.
  std::vector<LmRGBColor> greys;
  for (uint8_t i = 0; i < 33; ++i)
    greys.push_back({uint8_t(7 * i), uint8_t(7 * i), uint8_t(7 * i)});
  const auto fixed = MakeColorTable(greys);
  auto image = MakeIndexedImage({greys[10], greys[20], greys[30], greys[32]}, 4, {0, 1, 2, 3});
  uint8_t allowed[256];
  std::fill_n(allowed, 256, 7);
  SelectColors(image.get(), fixed.get(), 32, allowed);
  std::vector<uint8_t> expected(256, 0);
  std::fill_n(expected.begin(), 33, 1);
  expected[31] = 0;
  EXPECT_EQ(std::vector<uint8_t>(allowed, allowed + 256), expected);
}

TEST(SelectColorsDeathTest, RejectsBadCounts) {
  auto image = MakeIndexedImage({{0, 0, 0}}, 1, {0});
  const auto fixed = MakeColorTable({{0, 0, 0}, {9, 9, 9}});
  uint8_t allowed[256];
  EXPECT_DEATH(SelectColors(image.get(), fixed.get(), 0, allowed), "inDesiredColors > 0");
  EXPECT_DEATH(SelectColors(image.get(), fixed.get(), 257, allowed), "inDesiredColors <= 256");
  EXPECT_DEATH(SelectColors(nullptr, fixed.get(), 1, allowed), "inImage && inFixedTable");
}

}  // namespace
