#include "lmquantoctree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "indexed_image_helpers.h"
#include "lmgifframe.h"
#include "lmindexedimage.h"
#include "lmrealimage.h"

namespace {

constexpr LmRGBColor kBlack{0, 0, 0};
constexpr LmRGBColor kWhite{255, 255, 255};

std::vector<LmRGBColor> TableFrom(LmOctreeQuantizer& ioQuantizer, uint32_t inSize) {
  std::unique_ptr<LmColorTable> table(ioQuantizer.MakeTable(inSize));
  return ColorsOf(*table);
}

// The colours in order, then black up to inSize entries.
std::vector<LmRGBColor> PaddedWithBlack(std::vector<LmRGBColor> inColors, uint32_t inSize) {
  inColors.resize(inSize, kBlack);
  return inColors;
}

TEST(LmOctreeQuantizer, LeafTargetInterpolatesBetweenTheFixedPoints) {
  const struct {
    uint32_t colors, leaves;
  } cases[] = {{32, 80},   {48, 105},  {60, 123},  {64, 130},  {96, 193},
               {120, 240}, {127, 254}, {128, 256}, {200, 256}, {256, 256}};
  for (const auto& c : cases) {
    EXPECT_EQ(LmOctreeQuantizer::LeafTargetFor(c.colors), c.leaves) << c.colors << " colours";
  }
}

TEST(LmOctreeQuantizer, ColoursOfOneCellAverageByPixelCount) {
  // Added through two images: the weights of one colour cell accumulate.
  auto first = MakeIndexedImage({{100, 100, 100}}, 3, {0, 0, 0});
  auto second = MakeIndexedImage({{7, 7, 7}, {102, 101, 100}}, 1, {1});
  LmOctreeQuantizer quantizer;
  quantizer.AddIndexedImage(first.get());
  quantizer.AddImage(second.get());
  // (3 * first + 1 * second + 2) / 4 per channel.
  EXPECT_EQ(TableFrom(quantizer, 128), PaddedWithBlack({{101, 100, 100}}, 128));
}

TEST(LmOctreeQuantizer, HugeWeightsAreScaledBeforeAveraging) {
  // Both weights are shifted right by 10 (to 960 each) when one exceeds
  // 0xF0000; unscaled, the average would round to 99.
  LmOctreeQuantizer quantizer;
  quantizer.AddColor({96, 96, 96}, 984063);
  quantizer.AddColor({103, 103, 103}, 983040);
  EXPECT_EQ(TableFrom(quantizer, 256)[0], (LmRGBColor{100, 100, 100}));
}

TEST(LmOctreeQuantizer, DistinctColoursKeepTheOrderOfTheImageTable) {
  // 50 colours in distinct cells, pairwise 30 apart, none near black or white.
  std::vector<LmRGBColor> colors;
  for (uint8_t i = 0; i < 50; ++i)
    colors.push_back({uint8_t(10 + 30 * (i % 8)), uint8_t(10 + 30 * (i / 8)), 77});
  // The image table lists them scrambled, plus two entries no pixel uses.
  std::vector<LmRGBColor> table;
  for (uint32_t i = 0; i < 50; ++i) table.push_back(colors[(i * 17) % 50]);
  table.push_back({250, 0, 0});
  table.push_back({0, 250, 0});
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < 150; ++i) pixels.push_back(uint8_t((i * i) % 50));
  for (uint8_t i = 0; i < 50; ++i) pixels.push_back(i);
  auto image = MakeIndexedImage(table, 50, pixels);

  LmOctreeQuantizer quantizer;
  quantizer.AddImage(image.get());
  table.resize(50);
  EXPECT_EQ(TableFrom(quantizer, 128), PaddedWithBlack(table, 128));
}

TEST(LmOctreeQuantizer, FullTablePinsOnlyTheBrightestWhiteAndDarkestBlack) {
  const LmRGBColor dimWhite{225, 225, 225}, firstBright{230, 235, 240}, sameSum{240, 235, 230},
      notAllAbove{220, 250, 250}, darkGrey{35, 35, 35}, darkest{30, 20, 10}, notAllBelow{40, 5, 5};
  std::vector<LmRGBColor> colors = {dimWhite, darkGrey, notAllBelow};
  for (uint32_t i = 0; colors.size() < 252; ++i) {
    colors.push_back({uint8_t(64 + 8 * (i % 16)), uint8_t(64 + 8 * (i / 16)), 128});
  }
  colors.insert(colors.begin() + 100, {firstBright, notAllAbove});
  colors.insert(colors.begin() + 200, {sameSum, darkest});
  ASSERT_EQ(colors.size(), 256u);

  LmOctreeQuantizer quantizer;
  for (const LmRGBColor& c : colors) quantizer.AddColor(c, 5);
  std::vector<LmRGBColor> expected = colors;
  expected[100] = kWhite;
  expected[201] = kBlack;
  EXPECT_EQ(TableFrom(quantizer, 256), expected);
}

TEST(LmOctreeQuantizer, PruningMergesTheLightestLeavesInListOrder) {
  // 253 heavy leaves, D and E (weight 6) under one parent, A, B and C (weight
  // 5) under another: 258 leaves for a budget of 256. The first sweep merges
  // nothing and raises the threshold past the lightest survivor (to 7); the
  // second merges D and E, then A and B, and stops with C still a leaf.
  const LmRGBColor a{200, 200, 40}, b{192, 200, 40}, c{200, 192, 40};
  const LmRGBColor d{100, 100, 40}, e{100, 100, 32};
  std::vector<LmRGBColor> heavy;
  for (uint32_t i = 0; i < 253; ++i) {
    heavy.push_back({uint8_t(64 + 8 * (i % 16)), uint8_t(64 + 8 * (i / 16)), 128});
  }
  LmOctreeQuantizer quantizer;
  std::vector<LmRGBColor> expected;
  for (uint32_t i = 0; i < 253; ++i) {
    if (i == 100) {
      quantizer.AddColor(d, 6);
      quantizer.AddColor(e, 6);
      expected.push_back({100, 100, 36});  // (6 * 40 + 6 * 32 + 6) / 12
    }
    if (i == 200) {
      quantizer.AddColor(a, 5);
      quantizer.AddColor(b, 5);
      quantizer.AddColor(c, 5);
      expected.push_back({196, 200, 40});  // (5 * 200 + 5 * 192 + 5) / 10
      expected.push_back(c);
    }
    quantizer.AddColor(heavy[i], 1000);
    expected.push_back(heavy[i]);
  }
  EXPECT_EQ(TableFrom(quantizer, 256), expected);
}

TEST(LmOctreeQuantizer, PruningClimbsAtTheEndOfTheListInOneSweep) {
  // Y comes first and X last; they share a depth-3 node Q and nothing else.
  // The first sweep moves Y up one level, but X, being last, climbs until Q
  // takes its place at the end. The second sweep (threshold 4, just above M)
  // merges Y into Q, which stays where X was.
  const LmRGBColor y{56, 40, 40}, x{40, 40, 40}, m{10, 200, 10};
  LmOctreeQuantizer quantizer;
  std::vector<LmRGBColor> expected;
  quantizer.AddColor(y, 1);
  for (uint32_t i = 0; i < 254; ++i) {
    if (i == 100) {
      quantizer.AddColor(m, 2);
      expected.push_back(m);
    }
    const LmRGBColor heavy{uint8_t(64 + 8 * (i % 16)), uint8_t(64 + 8 * (i / 16)), 128};
    quantizer.AddColor(heavy, 1000);
    expected.push_back(heavy);
  }
  quantizer.AddColor(x, 1);
  expected.push_back({48, 40, 40});
  EXPECT_EQ(TableFrom(quantizer, 256), expected);
}

TEST(LmOctreeQuantizer, MergingRaisesTheThresholdOnlyAfterSweepsWithoutMerges) {
  // 40 colours and 40 black fillers for 32 colours: the fillers merge into
  // the first of them, then 9 colour merges are needed. Pairs differ in red
  // only: by 4 (merge once the threshold reaches 22), by 7 (at 49) and by 8
  // (at 73). The threshold goes 10, 15, 22, 33, 49, so pairs 7 apart merge
  // and the earlier pairs 8 apart survive. H1 absorbs H2 at once; H3 is then
  // 3 from their average, which an entry of weight 2 only takes at
  // threshold 36, too late.
  std::vector<LmRGBColor> colors;
  std::vector<LmRGBColor> expected;
  uint32_t slot = 0;
  const auto pair = [&](uint8_t inApart, bool inMerges) {
    const uint8_t g = uint8_t(30 + 20 * (slot % 10)), b = uint8_t(30 + 40 * (slot / 10));
    ++slot;
    colors.push_back({100, g, b});
    colors.push_back({uint8_t(100 + inApart), g, b});
    if (inMerges) {
      expected.push_back({uint8_t((201 + inApart) / 2), g, b});
    } else {
      expected.push_back(colors[colors.size() - 2]);
      expected.push_back(colors.back());
    }
  };
  for (int i = 0; i < 2; ++i) pair(8, false);
  for (int i = 0; i < 3; ++i) pair(4, true);
  for (int i = 0; i < 5; ++i) pair(7, true);
  pair(7, false);
  for (uint32_t i = 0; colors.size() < 37; ++i) {
    colors.push_back({200, uint8_t(30 + 20 * (i % 10)), uint8_t(30 + 40 * (i / 10))});
    expected.push_back(colors.back());
  }
  colors.insert(colors.end(), {{103, 55, 200}, {104, 55, 200}, {104, 58, 200}});
  expected.insert(expected.end(), {{104, 55, 200}, {104, 58, 200}, kBlack});

  LmOctreeQuantizer quantizer;
  for (const LmRGBColor& c : colors) quantizer.AddColor(c, 1);
  EXPECT_EQ(TableFrom(quantizer, 32), expected);
}

TEST(LmOctreeQuantizer, PinnedWhiteStaysWhenMergedIntoAnotherEntry) {
  // 33 colours and 47 fillers for 32 colours: after the fillers, two colour
  // merges are needed. (230, 230, 230) absorbs the pinned white at threshold
  // 823, then (0, 0, 100) absorbs (0, 0, 60) at 1851. White is kept as well,
  // so 33 entries remain and the last, the black filler, is cut off.
  std::vector<LmRGBColor> colors = {{230, 230, 230}, {240, 240, 240}};
  for (uint32_t i = 0; colors.size() < 32; ++i) {
    colors.push_back(
        {uint8_t(50 * (i % 5)), uint8_t(50 * (i / 5 % 5)), uint8_t(100 + 50 * (i / 25))});
  }
  colors.push_back({0, 0, 60});
  std::vector<LmRGBColor> expected = {{243, 243, 243}, kWhite, {0, 0, 80}};
  expected.insert(expected.end(), colors.begin() + 3, colors.end() - 1);

  LmOctreeQuantizer quantizer;
  for (const LmRGBColor& c : colors) quantizer.AddColor(c, 1);
  EXPECT_EQ(TableFrom(quantizer, 32), expected);
}

TEST(LmOctreeQuantizer, SmallTablesKeepTheExtremeColours) {
  const LmRGBColor grey{128, 128, 128};
  const struct {
    uint32_t size;
    std::vector<LmRGBColor> expected;
  } cases[] = {{1, {kBlack}}, {2, {kBlack, kWhite}}, {3, {kBlack, kWhite, grey}}};
  for (const auto& c : cases) {
    auto image = MakeIndexedImage({grey, kWhite, kBlack}, 3, {0, 1, 2});
    LmOctreeQuantizer quantizer;
    quantizer.AddImage(image.get());
    EXPECT_EQ(TableFrom(quantizer, c.size), c.expected) << c.size << " colours";
  }
}

TEST(LmOctreeQuantizer, RGBImagesCountEveryPixelOnce) {
  LmRealImage image(2, 2, 8, 3, LmTightRowBytes, nullptr, km_RGBImageType);
  const uint8_t rgb[12] = {100, 100, 100, 102, 101, 100, 100, 100, 100, 200, 10, 10};
  uint8_t* pixels = image.LockPixels();
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t i = 0; i < 6; ++i) pixels[y * image.GetRowBytes() + i] = rgb[y * 6 + i];
  }
  image.UnlockPixels();
  LmOctreeQuantizer quantizer;
  quantizer.AddImage(&image);
  // Pixel by pixel: (100, 100, 100) and (102, 101, 100) give (101, 101, 100)
  // with weight 2; adding (100, 100, 100) again leaves (303 / 3, 303 / 3, 301 / 3).
  EXPECT_EQ(TableFrom(quantizer, 128), PaddedWithBlack({{101, 101, 100}, {200, 10, 10}}, 128));
}

TEST(LmOctreeQuantizer, FramesAddTheirIndexedImageWithTransparentPixels) {
  auto image = MakeIndexedImage({{100, 100, 100}, {102, 101, 100}}, 4, {0, 0, 0, 1});
  LmGIFFrame frame(image.get());
  frame.AddTransparentIndex(1);
  LmOctreeQuantizer quantizer;
  quantizer.AddImage(&frame);
  EXPECT_EQ(TableFrom(quantizer, 128), PaddedWithBlack({{101, 100, 100}}, 128));
}

TEST(LmOctreeQuantizerDeathTest, RejectsBadSizesAndImageKinds) {
  LmOctreeQuantizer quantizer;
  EXPECT_DEATH(quantizer.MakeTable(0), "inTableSize > 0");
  EXPECT_DEATH(quantizer.MakeTable(257), "inTableSize <= 256");
  LmRealImage generic(2, 2, 8, 1, LmTightRowBytes);
  EXPECT_DEATH(quantizer.AddImage(&generic), "Assertion failed: 0");
}

}  // namespace
