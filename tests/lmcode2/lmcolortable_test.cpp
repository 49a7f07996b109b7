/*
 * Exercises a palette of RGB entries: resizing, deep copying, nearest-color search and removal of
 * duplicates. Most tests build a table from a list of colors and then compare entries by index,
 * since order matters: ties go to the lower index and duplicates collapse onto their first
 * occurrence. Failed calls must leave the table as it was.
 */
#include "lmcolortable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "error_code_of.h"
#include "lmerrorcode.h"

namespace {

// The size must be fixed first, because SetColor fills entries that already exist.
LmColorTable MakeTable(const std::vector<LmRGBColor>& inColors) {
  LmColorTable table(uint32_t(inColors.size()));
  for (uint32_t i = 0; i < inColors.size(); ++i) {
    table.SetColor(i, inColors[i].red, inColors[i].green, inColors[i].blue);
  }
  return table;
}

constexpr LmRGBColor kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0};

TEST(LmColorTable, SizedTableIsBlackAndEmptyTableHasNoStorage) {
  LmColorTable sized(4);
  EXPECT_EQ(sized.GetSize(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(sized.GetColor(i), kBlack);
  LmColorTable empty(0);
  EXPECT_EQ(empty.GetBytes(), nullptr);
}

TEST(LmColorTable, SetSizeKeepsLeadingEntries) {
  LmColorTable table = MakeTable({kRed, kWhite, {1, 2, 3}});
  // Kept to detect a reallocation; the address may be compared only until the size really changes.
  const uint8_t* before = table.GetBytes();
  table.SetSize(3);
  EXPECT_EQ(table.GetBytes(), before) << "same size must not reallocate";

  table.SetSize(5);
  ASSERT_EQ(table.GetSize(), 5u);
  EXPECT_EQ(table.GetColor(0), kRed);
  EXPECT_EQ(table.GetColor(1), kWhite);
  EXPECT_EQ(table.GetColor(2), (LmRGBColor{1, 2, 3}));

  table.SetSize(2);
  ASSERT_EQ(table.GetSize(), 2u);
  EXPECT_EQ(table.GetColor(1), kWhite);

  table.SetSize(0);
  EXPECT_EQ(table.GetSize(), 0u);
  EXPECT_EQ(table.GetBytes(), nullptr);
}

TEST(LmColorTable, OversizedTablesAreMemoryErrors) {
  // At three bytes an entry this is 0x120000000 bytes, which in 32 bits would wrap to 0x20000000
  // and look affordable. The size must be refused instead.
  EXPECT_EQ(CodeOf([] { LmColorTable table(0x60000000u); }), km_MemoryErr);
  LmColorTable table = MakeTable({kRed});
  EXPECT_EQ(CodeOf([&] { table.SetSize(0xFFFFFFFFu); }), km_MemoryErr);
  // The failed resize keeps both the old size and the old entry.
  ASSERT_EQ(table.GetSize(), 1u);
  EXPECT_EQ(table.GetColor(0), kRed);
}

TEST(LmColorTable, CopiesAreDeepAndCompareByBytes) {
  LmColorTable table = MakeTable({kRed, kWhite});
  LmColorTable copy(table);
  EXPECT_TRUE(copy == table);
  EXPECT_NE(copy.GetBytes(), table.GetBytes());
  // One byte of one entry is enough to make the tables unequal, and the original must not follow
  // the change.
  copy.SetColor(1, 255, 255, 254);
  EXPECT_FALSE(copy == table);
  copy.CopyFrom(LmColorTable());
  EXPECT_EQ(copy.GetSize(), 0u);
  copy.CopyFrom(copy);  // copying itself keeps it as it is
  EXPECT_TRUE(copy == LmColorTable());
  EXPECT_FALSE(copy == table);
}

TEST(LmColorTable, ColorDistanceIsSquaredEuclidean) {
  const LmRGBColor a{10, 20, 30}, b{13, 16, 30};
  // The differences are 3, 4 and 0, so 9 + 16 = 25; no square root is taken.
  EXPECT_EQ(LmColorTable::ColorDistance(&a, &b), 25u);
  EXPECT_EQ(LmColorTable::ColorDistance(&kBlack, &kWhite), 3u * 255 * 255);
}

TEST(LmColorTable, FindClosestColor) {
  // Entries 1 and 2 are both at distance 1 from {1, 0, 0}; entries 3 and 4 are exact for white.
  const LmColorTable table =
      MakeTable({{100, 100, 100}, {0, 0, 0}, {2, 0, 0}, kWhite, kWhite, {1, 0, 0}});
  struct Case {
    LmRGBColor color;
    int32_t exclude;
    uint32_t expected;
  };
  // An exclusion of -1 skips nothing. For {99, 99, 99} entry 0 is at distance 3; without it entry
  // 2 wins with 97 * 97 + 2 * 99 * 99 = 29011, ahead of 29206 for entry 5 and 29403 for entry 1.
  const Case cases[] = {
      {{1, 0, 0}, -1, 5},                       // exact match wins over earlier near ones
      {{1, 0, 0}, 5, 1},                        // tie between 1 and 2: the lower index
      {{0, 0, 0}, -1, 1},   {{0, 0, 0}, 1, 5},  // excluded entries are skipped
      {kWhite, -1, 3},                          // first exact entry
      {kWhite, 3, 4},       {{99, 99, 99}, -1, 0},
      {{99, 99, 99}, 0, 2},  // with entry 0 excluded the search starts at 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.FindClosestColor(c.color, c.exclude), c.expected)
        << int(c.color.red) << " excluding " << c.exclude;
  }
}

TEST(LmColorTable, FindClosestOtherEntry) {
  const LmColorTable same = MakeTable({kRed, kRed});
  // The entry itself would match at distance 0, so it has to be left out; its duplicate is then
  // the closest.
  EXPECT_EQ(same.FindClosestOtherEntry(0), 1u);
  EXPECT_EQ(same.FindClosestOtherEntry(1), 0u);
  const LmColorTable table = MakeTable({kWhite, kBlack, {250, 250, 250}, {240, 240, 240}});
  EXPECT_EQ(table.FindClosestOtherEntry(0), 2u);
  // Entry 3 is 3 * 10 * 10 = 300 from entry 2 and 3 * 15 * 15 = 675 from entry 0.
  EXPECT_EQ(table.FindClosestOtherEntry(3), 2u);
}

TEST(LmColorTable, SearchingAnEmptyTableIsANilObjectError) {
  const LmColorTable empty;
  EXPECT_EQ(CodeOf([&] { empty.FindClosestColor(kRed, -1); }), km_NilObjectErr);
}

TEST(LmColorTable, CopyUniqueKeepsFirstOccurrencesAndMapsEveryEntry) {
  const LmColorTable table = MakeTable({kBlack, kWhite, kBlack, kRed});
  // Filled with 9, which is no valid new index, so an entry left unmapped would show.
  uint8_t map[4] = {9, 9, 9, 9};
  // The map goes from old index to new: entry 2 repeats black and maps to 0, so red at index 3
  // moves to 2. The caller owns the returned table.
  std::unique_ptr<LmColorTable> unique(table.CopyUnique(map));
  ASSERT_EQ(unique->GetSize(), 3u);
  EXPECT_EQ(unique->GetColor(0), kBlack);
  EXPECT_EQ(unique->GetColor(1), kWhite);
  EXPECT_EQ(unique->GetColor(2), kRed);
  EXPECT_EQ(std::vector<uint8_t>(map, map + 4), (std::vector<uint8_t>{0, 1, 0, 2}));
  EXPECT_EQ(table.GetSize(), 4u) << "the receiver is unchanged";

  // Entries differing in one byte are both kept.
  const LmColorTable near = MakeTable({{1, 2, 3}, {1, 2, 4}, {1, 2, 3}});
  std::unique_ptr<LmColorTable> nearUnique(near.CopyUnique());
  EXPECT_EQ(nearUnique->GetSize(), 2u);

  // Both an empty table and a null map are accepted, and the result is still a table to delete.
  std::unique_ptr<LmColorTable> empty(LmColorTable().CopyUnique(nullptr));
  EXPECT_EQ(empty->GetSize(), 0u);
}

TEST(LmColorTable, CopyUniqueOfAFullTable) {
  // 256 entries of which every second repeats the one before.
  LmColorTable table(256);
  // Entries 0 and 1 get red 0, entries 254 and 255 get red 127, so 128 distinct colors remain and
  // entry i must map to i / 2.
  for (uint32_t i = 0; i < 256; ++i) table.SetColor(i, uint8_t(i / 2), 0, 7);
  uint8_t map[256];
  std::unique_ptr<LmColorTable> unique(table.CopyUnique(map));
  ASSERT_EQ(unique->GetSize(), 128u);
  for (uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(map[i], i / 2);
    ASSERT_EQ(unique->GetColor(map[i]), table.GetColor(i));
  }
}

}  // namespace
