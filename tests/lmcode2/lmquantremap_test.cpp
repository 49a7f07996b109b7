#include "lmquantremap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "indexed_image_helpers.h"
#include "lmindexedimage.h"

namespace {

std::vector<uint8_t> RemapTable(const std::vector<LmRGBColor>& inSrc,
                                const std::vector<LmRGBColor>& inDst,
                                const std::vector<uint8_t>& inAllowed = {}) {
  std::vector<uint8_t> allowed = inAllowed;
  allowed.resize(256, 0);
  uint8_t map[256] = {};
  MakeRemapTable(MakeColorTable(inSrc).get(), MakeColorTable(inDst).get(),
                 inAllowed.empty() ? nullptr : allowed.data(), map);
  return std::vector<uint8_t>(map, map + inSrc.size());
}

TEST(MakeRemapTable, NearestEntryWithTiesToTheLowerIndex) {
  const struct {
    const char* what;
    std::vector<LmRGBColor> src, dst;
    std::vector<uint8_t> allowed, expected;
  } cases[] = {
      {"equal colours",
       {{5, 5, 5}, {90, 90, 90}},
       {{0, 0, 0}, {90, 90, 90}, {90, 90, 90}},
       {},
       {0, 1}},
      {"equal distances", {{10, 10, 10}}, {{12, 10, 10}, {8, 10, 10}}, {}, {0}},
      {"squared sum, not per channel",
       {{100, 100, 100}},
       {{100, 100, 109}, {105, 105, 105}},
       {},
       {1}},
      {"allowed entries only",
       {{0, 0, 0}, {250, 250, 250}},
       {{0, 0, 0}, {128, 0, 0}, {255, 255, 255}},
       {0, 1, 1},
       {1, 2}},
      {"nothing allowed",
       {{0, 0, 0}, {250, 250, 250}},
       {{0, 0, 0}, {255, 255, 255}},
       {0, 0},
       {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemapTable(c.src, c.dst, c.allowed), c.expected) << c.what;
  }
}

TEST(Remap, RenumbersACopyOntoTheTargetTable) {
  auto image =
      MakeIndexedImage({{250, 0, 0}, {0, 0, 250}, {0, 240, 0}, {9, 9, 9}}, 3, {0, 1, 2, 3, 2, 1});
  image->SetBackgroundIndex(2);
  const auto target = MakeColorTable({{0, 0, 0}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}});
  std::unique_ptr<LmIndexedImage> result(Remap(image.get(), target.get()));
  EXPECT_EQ(PixelsOf(*result), (std::vector<uint8_t>{2, 3, 1, 0, 1, 3}));
  EXPECT_TRUE(result->GetColorTable() == *target);
  EXPECT_EQ(result->GetBackgroundIndex(), 2);
  EXPECT_EQ(PixelsOf(*image), (std::vector<uint8_t>{0, 1, 2, 3, 2, 1}))
      << "the source is unchanged";

  uint8_t allowed[256] = {1, 1, 0, 1};  // red is not allowed: it goes to black
  result.reset(Remap(image.get(), target.get(), allowed));
  EXPECT_EQ(PixelsOf(*result), (std::vector<uint8_t>{0, 3, 1, 0, 1, 3}));
}

TEST(Remap, ATableOntoItselfKeepsEveryPixel) {
  const std::vector<LmRGBColor> colors = {{1, 2, 3}, {200, 100, 0}, {1, 2, 3}, {7, 7, 7}};
  auto image = MakeIndexedImage(colors, 4, {3, 1, 0, 1, 3, 0, 0, 1});
  std::unique_ptr<LmIndexedImage> result(Remap(image.get(), &image->GetColorTable()));
  // Entry 2 repeats entry 0 but no pixel uses it.
  EXPECT_EQ(PixelsOf(*result), PixelsOf(*image));
  EXPECT_EQ(ColorsOf(result->GetColorTable()), colors);
}

}  // namespace
