#include "lmnearestcolor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LmColorTable TableOf(const std::vector<LmRGBColor>& inColors) {
  LmColorTable table(uint32_t(inColors.size()));
  for (uint32_t i = 0; i < inColors.size(); ++i) {
    table.SetColor(i, inColors[i].red, inColors[i].green, inColors[i].blue);
  }
  return table;
}

TEST(NearestColor, NearestByDistanceThenLowestIndex) {
  const LmColorTable table =
      TableOf({{0, 0, 0}, {250, 0, 0}, {10, 10, 10}, {10, 10, 10}, {255, 255, 255}, {8, 12, 10}});
  LmNearestColor nearest(table);
  struct Case {
    LmRGBColor color;
    uint32_t expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0},       {{255, 0, 0}, 1}, {{10, 10, 10}, 2},
      {{9, 11, 10}, 2},  // (10,10,10) and (8,12,10) are 2 and 2 away: the lower index
      {{200, 200, 200}, 4}, {{140, 0, 0}, 1},  // 110^2 against 130^2 + 200
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest.Find(c.color), c.expected)
        << int(c.color.red) << "," << int(c.color.green) << "," << int(c.color.blue);
  }
}

TEST(NearestColor, OnlyAllowedAndNotExcludedEntriesAreFound) {
  const LmColorTable table = TableOf({{0, 0, 0}, {10, 10, 10}, {10, 10, 10}, {100, 100, 100}});
  const uint8_t allowed[256] = {1, 0, 1, 1};
  LmNearestColor nearest(table, allowed);
  EXPECT_EQ(nearest.Find({10, 10, 10}), 2u);
  nearest.Exclude(2);
  EXPECT_EQ(nearest.Find({10, 10, 10}), 0u);
  nearest.Exclude(0);
  EXPECT_EQ(nearest.Find({10, 10, 10}), 3u);
  nearest.Exclude(3);
  // Nothing left: entry 0.
  EXPECT_EQ(nearest.Find({100, 100, 100}), 0u);
}

TEST(NearestColor, OnlyTheFirst256EntriesAndNoneOfAnEmptyTable) {
  std::vector<LmRGBColor> colors(300, LmRGBColor{200, 200, 200});
  colors[299] = LmRGBColor{0, 0, 0};
  colors[255] = LmRGBColor{1, 1, 1};
  EXPECT_EQ(LmNearestColor(TableOf(colors)).Find({0, 0, 0}), 255u);
  EXPECT_EQ(LmNearestColor(LmColorTable()).Find({0, 0, 0}), 0u);
}

}  // namespace
