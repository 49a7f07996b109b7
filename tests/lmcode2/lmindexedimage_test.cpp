/*
 * Tests the palette image: pixels are one-byte indices into a colour table that the image carries
 * with it. MakeImage builds an image from literal rows and Rows reads it back without padding, so
 * most expectations are plain nested lists. Pixel access goes through LockPixels and UnlockPixels,
 * which have to be paired, since some operations refuse a locked image. The tests cover
 * histograms, index changes, copying, cropping, pasting and conversion to RGB, together with the
 * error codes for unusable arguments.
 */
#include "lmindexedimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "counting_frame_info.h"
#include "error_code_of.h"
#include "lmbitmapimage.h"
#include "lmerrorcode.h"

namespace {

// Entry i has i in all three channels, so a colour read back tells its index. Sizes up to 256 keep
// the entries distinct.
LmColorTable GreyTable(uint32_t inSize) {
  LmColorTable table(inSize);
  for (uint32_t i = 0; i < inSize; ++i) table.SetColor(i, uint8_t(i), uint8_t(i), uint8_t(i));
  return table;
}

// An image of the given rows over a grey table of inTableSize entries.
std::unique_ptr<LmIndexedImage> MakeImage(const std::vector<std::vector<uint8_t>>& inRows,
                                          uint32_t inTableSize,
                                          LmRowBytesProc inProc = LmTightRowBytes) {
  // The table is a local, so the image needs its own copy by the time this function returns.
  const LmColorTable table = GreyTable(inTableSize);
  auto image = std::make_unique<LmIndexedImage>(uint32_t(inRows[0].size()), uint32_t(inRows.size()),
                                                &table, inProc);
  uint8_t* p = image->LockPixels();
  // Rows are addressed through GetRowBytes, not the width, because aligned rows are longer than
  // their pixels.
  for (size_t y = 0; y < inRows.size(); ++y) {
    for (size_t x = 0; x < inRows[y].size(); ++x) p[y * image->GetRowBytes() + x] = inRows[y][x];
  }
  // Must be unlocked before it is handed out: Histogram refuses an image that is locked.
  image->UnlockPixels();
  return image;
}

// Takes width bytes from each row, so padding cannot make two equal images look different.
std::vector<std::vector<uint8_t>> Rows(const LmIndexedImage& inImage) {
  std::vector<std::vector<uint8_t>> rows(inImage.GetHeight());
  const uint8_t* p = inImage.LockPixels();
  for (uint32_t y = 0; y < inImage.GetHeight(); ++y) {
    rows[y].assign(p + y * inImage.GetRowBytes(),
                   p + y * inImage.GetRowBytes() + inImage.GetWidth());
  }
  inImage.UnlockPixels();
  return rows;
}

TEST(LmIndexedImage, WithoutATableThereIsOneBlackEntry) {
  LmIndexedImage image(4, 3);
  EXPECT_EQ(image.GetImageType(), km_IndexedImageType);
  EXPECT_EQ(image.GetRowBytes(), 4u);
  ASSERT_EQ(image.GetColorTable().GetSize(), 1u);
  EXPECT_EQ(image.GetColorTable().GetColor(0), (LmRGBColor{0, 0, 0}));
  EXPECT_EQ(image.GetBackgroundIndex(), 0);
  EXPECT_EQ(Rows(image), std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(4, 0)));
}

TEST(LmIndexedImage, EraseFillsWithTheBackgroundIndex) {
  LmIndexedImage image(3, 2);
  // Index 7 has no entry in the one-colour table; Erase still fills with it, as it writes indices
  // and not colours.
  image.SetBackgroundIndex(7);
  image.Erase();
  EXPECT_EQ(Rows(image), std::vector<std::vector<uint8_t>>(2, std::vector<uint8_t>(3, 7)));
  LmIndexedImage empty(0, 0);
  empty.Erase();  // nothing to fill
}

TEST(LmIndexedImage, Histogram) {
  auto image = MakeImage({{0, 1, 1}, {2, 2, 2}}, 3);
  // The array starts at 77 to show that Histogram clears it; entry 3 must end at 0, not 77.
  std::vector<uint32_t> counts(256, 77);
  image->Histogram(counts.data());
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(counts[2], 3u);
  EXPECT_EQ(counts[3], 0u);
  EXPECT_EQ(LmIndexedImage::CountUsedEntries(counts.data(), 3), 3u);
  EXPECT_EQ(LmIndexedImage::CountUsedEntries(counts.data(), 256), 3u);
}

// Rows of every length around the counters' grouping, with long runs of one
// value and values spread over the whole range; all pixels visible through
// a mask count the same. Each count is the plain one.
TEST(LmIndexedImage, HistogramsCountEveryPixelOfEveryRow) {
  for (uint32_t width = 1; width <= 19; ++width) {
    SCOPED_TRACE(width);
    std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(width));
    std::vector<uint32_t> expected(256, 0);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // Row 1 is one long run of 200. The other rows step by 37 and wrap: at x = 2, y = 2 the
        // value is (74 + 202) % 256 = 20.
        rows[y][x] = y == 1 ? 200 : uint8_t((x * 37 + y * 101) % 256);
        ++expected[rows[y][x]];
      }
    }
    auto image = MakeImage(rows, 256);
    std::vector<uint32_t> counts(256, 77);
    image->Histogram(counts.data());
    EXPECT_EQ(counts, expected);
    LmBitmapImage mask(width, 3);
    mask.SetMaskedOutValue(0);
    // After Erase all pixels are masked out, and the loop then makes them visible one by one.
    mask.Erase();
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < width; ++x) mask.SetPixel(x, y, 1);
    }
    std::vector<uint32_t> visible(256, 77);
    image->HistogramWithMask(visible.data(), &mask);
    EXPECT_EQ(visible, expected);
  }
}

TEST(LmIndexedImage, HistogramRefusals) {
  auto image = MakeImage({{0, 1}}, 2);
  uint32_t counts[256];
  EXPECT_EQ(CodeOf([&] { image->Histogram(nullptr); }), km_NilObjectErr);
  // The counts array is valid here, so the refusal comes from the lock alone.
  image->LockPixels();
  EXPECT_EQ(CodeOf([&] { image->Histogram(counts); }), km_BadParamErr);
  image->UnlockPixels();
  LmIndexedImage empty(0, 3);
  EXPECT_EQ(CodeOf([&] { empty.Histogram(counts); }), km_BadParamErr);
  // The mask has the same size as the image, so the error is due to the missing pixels and not to
  // a mismatch.
  LmBitmapImage emptyMask(0, 3);
  EXPECT_EQ(CodeOf([&] { empty.HistogramWithMask(counts, &emptyMask); }), km_BadParamErr);
  EXPECT_EQ(CodeOf([&] { image->HistogramWithMask(counts, nullptr); }), km_NilObjectErr);
}

TEST(LmIndexedImage, HistogramWithMaskCountsOnlyVisiblePixels) {
  auto image = MakeImage({{0, 1, 1, 2, 2, 2, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 1}}, 4);
  LmBitmapImage mask(10, 2);  // every pixel masked out
  std::vector<uint32_t> counts(256, 5);
  image->HistogramWithMask(counts.data(), &mask);
  EXPECT_EQ(LmIndexedImage::CountUsedEntries(counts.data(), 256), 0u);

  // Visible: row 0 columns 1 and 8, row 1 columns 9; with masked-out value 0
  // the set bits are the visible ones.
  mask.SetMaskedOutValue(0);
  mask.Erase();
  mask.SetPixel(1, 0, 1);
  mask.SetPixel(8, 0, 1);
  mask.SetPixel(9, 1, 1);
  // The visible pixels hold 1, 3 and 1, which gives two for index 1 and one for index 3. Columns 8
  // and 9 lie past the first eight pixels of a row, where a mask packed in bits goes on to its
  // next byte.
  image->HistogramWithMask(counts.data(), &mask);
  EXPECT_EQ(counts[0], 0u);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(counts[2], 0u);
  EXPECT_EQ(counts[3], 1u);
}

TEST(LmIndexedImage, FindFirstUnusedEntry) {
  struct Case {
    std::vector<uint32_t> counts;
    uint32_t expected;
    bool found;
  };
  // When every entry is used the result is the table size, as 2 for {5, 3}, and found is false;
  // the index alone is then no valid entry.
  const Case cases[] = {
      {{5, 0, 0}, 1, true}, {{5, 3}, 2, false}, {{0}, 0, true}, {{1, 1, 0}, 2, true}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so the function has to write it in both
    // outcomes.
    bool found = !c.found;
    EXPECT_EQ(
        LmIndexedImage::FindFirstUnusedEntry(uint32_t(c.counts.size()), c.counts.data(), &found),
        c.expected);
    EXPECT_EQ(found, c.found);
  }
  bool found;
  EXPECT_EQ(CodeOf([&] { LmIndexedImage::FindFirstUnusedEntry(3, nullptr, &found); }),
            km_NilObjectErr);
}

TEST(LmIndexedImage, ReplaceIndexAndRemapLeaveTheTableAndRowPaddingAlone) {
  // Aligned rows of 4 bytes for 3 pixels: the fourth byte of each row is padding.
  auto image = MakeImage({{3, 1, 0}, {2, 3, 3}}, 4, LmAlignedRowBytes);
  ASSERT_EQ(image->GetRowBytes(), 4u);
  uint8_t* p = image->LockPixels();
  // Marks the padding byte of both rows; an operation that runs over whole rows would alter it.
  p[3] = p[7] = 0xEE;
  image->UnlockPixels();

  // Each 3 becomes 1 in the pixels, while entry 3 stays in the table with its colour.
  image->ReplaceIndex(3, 1);
  EXPECT_EQ(Rows(*image), (std::vector<std::vector<uint8_t>>{{1, 1, 0}, {2, 1, 1}}));
  EXPECT_EQ(image->GetColorTable().GetSize(), 4u);
  EXPECT_EQ(image->GetColorTable().GetColor(3), (LmRGBColor{3, 3, 3}));

  uint8_t map[256];
  // Maps index i to 3 - i, so the row {1, 1, 0} becomes {2, 2, 3}. Entries above 3 wrap around,
  // but no pixel uses them.
  for (int i = 0; i < 256; ++i) map[i] = uint8_t(3 - i);
  image->RemapPixels(map);
  EXPECT_EQ(Rows(*image), (std::vector<std::vector<uint8_t>>{{2, 2, 3}, {1, 2, 2}}));
  p = image->LockPixels();
  EXPECT_EQ(p[3], 0xEE);
  EXPECT_EQ(p[7], 0xEE);
  image->UnlockPixels();
  EXPECT_EQ(CodeOf([&] { image->RemapPixels(nullptr); }), km_NilObjectErr);
}

TEST(LmIndexedImage, CloneIsAnIndependentEqualCopy) {
  int live = 0;
  // Aligned rows take 4 bytes for 3 pixels, so the copy cannot be a single block copy: its rows
  // are 3 bytes long.
  auto image = MakeImage({{0, 1, 2}, {2, 1, 0}}, 3, LmAlignedRowBytes);
  image->SetBackgroundIndex(2);
  image->SetFrameInfo(new CountingFrameInfo(&live, 9));
  std::unique_ptr<LmImage> clone(image->Clone());
  auto* copy = dynamic_cast<LmIndexedImage*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRowBytes(), 3u) << "copies have tight rows";
  EXPECT_EQ(Rows(*copy), Rows(*image));
  EXPECT_TRUE(copy->GetColorTable() == image->GetColorTable());
  EXPECT_EQ(copy->GetBackgroundIndex(), 2);
  auto* info = dynamic_cast<CountingFrameInfo*>(copy->GetFrameInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info, image->GetFrameInfo());
  // One record belongs to the image and one to its clone.
  EXPECT_EQ(live, 2);

  // Pixels and table are changed in the copy to show that neither is shared with the original.
  copy->ReplaceIndex(0, 1);
  copy->GetColorTable().SetColor(0, 9, 9, 9);
  EXPECT_EQ(Rows(*image)[0][0], 0);
  EXPECT_EQ(image->GetColorTable().GetColor(0), (LmRGBColor{0, 0, 0}));

  LmIndexedImage target(1, 1);
  // The target starts with a record of its own, which CopyFrom has to delete rather than keep.
  target.SetFrameInfo(new CountingFrameInfo(&live));
  LmIndexedImage bare(2, 2);
  target.CopyFrom(bare);
  EXPECT_EQ(target.GetFrameInfo(), nullptr) << "a copy of an image without a record has none";
  EXPECT_EQ(target.GetWidth(), 2u);
}

TEST(LmIndexedImage, CloneOfAnEmptyImage) {
  LmIndexedImage empty(0, 0);
  std::unique_ptr<LmImage> clone(empty.Clone());
  EXPECT_EQ(clone->GetWidth(), 0u);
}

TEST(LmIndexedImage, CropKeepsTheTableButNotTheBackgroundIndex) {
  auto image = MakeImage({{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1, 1, 1}}, 4);
  image->SetBackgroundIndex(3);
  // The rectangle reads left 1, top 0, bottom 2, right 3, with bottom and right excluded: columns
  // 1 and 2 of rows 0 and 1.
  std::unique_ptr<LmImage> cropped(image->Crop(LmRect{1, 0, 2, 3}));
  const auto& result = dynamic_cast<const LmIndexedImage&>(*cropped);
  EXPECT_EQ(Rows(result), (std::vector<std::vector<uint8_t>>{{1, 2}, {2, 1}}));
  EXPECT_TRUE(result.GetColorTable() == image->GetColorTable());
  EXPECT_EQ(result.GetBackgroundIndex(), 0);
}

TEST(LmIndexedImage, PasteNeedsEqualTables) {
  auto target = MakeImage({{0, 0, 0}, {0, 0, 0}}, 4);
  auto patch = MakeImage({{3, 2}}, 4);
  // The patch's left pixel lands in column 1 of row 1, and its two pixels just fit the width of 3.
  target->Paste(LmPoint{1, 1}, patch.get());
  EXPECT_EQ(Rows(*target), (std::vector<std::vector<uint8_t>>{{0, 0, 0}, {0, 3, 2}}));

  // One channel of one entry now differs. Pasted indices would then mean other colours, so the
  // tables must match exactly.
  patch->GetColorTable().SetColor(2, 2, 2, 3);
  EXPECT_EQ(CodeOf([&] { target->Paste(LmPoint{0, 0}, patch.get()); }), km_BadParamErr);
  // Its three entries agree with the target's first three; the differing size is enough for a
  // refusal.
  auto shorter = MakeImage({{0}}, 3);
  EXPECT_EQ(CodeOf([&] { target->Paste(LmPoint{0, 0}, shorter.get()); }), km_BadParamErr);
  // A refusal must also release any lock it took, or later calls on either image would fail.
  EXPECT_FALSE(target->IsLocked());
  EXPECT_FALSE(patch->IsLocked());
  EXPECT_EQ(Rows(*target)[1][1], 3) << "a refused paste changes nothing";
}

TEST(LmIndexedImage, GetRGBPixelsWritesOnlyTheColourBytes) {
  LmColorTable table(2);
  table.SetColor(0, 10, 20, 30);
  table.SetColor(1, 40, 50, 60);
  LmIndexedImage image(3, 2, &table);
  uint8_t* p = image.LockPixels();
  // With tight rows of 3 bytes, offset 1 is column 1 of row 0 and offset 5 is column 2 of row 1.
  p[1] = 1;
  p[5] = 1;
  image.UnlockPixels();

  // Columns 1..2 of both rows into a 4-byte layout at (1, 0) of a 3-pixel-wide destination.
  std::vector<uint8_t> out(2 * 12, 0xAA);
  // The arguments after the point are the row length 12, the pixel size 4 and the offsets of red,
  // green and blue. The first pixel starts at byte 1 * 4 = 4, so its red goes to byte 5 and byte 4
  // keeps 0xAA.
  image.GetRGBPixels(LmRect{1, 0, 2, 3}, LmPoint{1, 0}, 12, 4, 1, 2, 3, out.data());
  const std::vector<uint8_t> expected = {
      0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 40, 50, 60, 0xAA, 10, 20, 30,
      0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 10, 20, 30, 0xAA, 40, 50, 60,
  };
  EXPECT_EQ(out, expected);

  std::vector<uint8_t> rgb(3, 0);
  // Offsets 2, 1, 0 store blue first, so the colour 40, 50, 60 of the pixel at column 2, row 1
  // comes out reversed.
  image.GetRGBPixels(LmRect{2, 1, 2, 3}, LmPoint{0, 0}, 3, 3, 2, 1, 0, rgb.data());
  EXPECT_EQ(rgb, (std::vector<uint8_t>{60, 50, 40}));
}

}  // namespace
