/*
 * Checks a GIF frame that combines an indexed image, a one-bit mask and a GIF record, and expects
 * the three to stay in step through construction, marking, cropping, copying, pasting and
 * resizing. Helpers build an image with its record and a mask with a chosen masked-out value, then
 * hand both to the frame constructor. Results are read back as flat row-by-row vectors through the
 * colour, pixel and transparency helpers, so an expectation can be compared as a whole. The
 * transparency flag lives in the record while the transparent pixels live in the mask, and many
 * tests check when the flag follows the mask and when it does not. Error paths are checked by
 * error code, and mismatched parts by death tests.
 */
#include "lmgifframe.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "counting_frame_info.h"
#include "error_code_of.h"
#include "indexed_image_helpers.h"
#include "lmbitmapimage.h"
#include "lmerrorcode.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"

namespace {

// Entry i is (i, i, i), so a colour identifies its own index and a moved or altered entry shows up
// at once. The cast to eight bits limits this to 256 distinct entries.
std::vector<LmRGBColor> Greys(uint32_t inCount) {
  std::vector<LmRGBColor> colors;
  for (uint32_t i = 0; i < inCount; ++i) colors.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  return colors;
}

// The defaults place a frame at the origin with the transparency flag clear and index 0. Tests
// name only the fields they care about through designated initialisers.
struct Placement {
  uint16_t left = 0;
  uint16_t top = 0;
  uint8_t transparent = 0;
  uint8_t transparentIndex = 0;
};

// An image as the GIF reader delivers it: pixels, table and a GIF record.
std::unique_ptr<LmIndexedImage> GIFImage(const std::vector<LmRGBColor>& inColors, uint32_t inWidth,
                                         const std::vector<uint8_t>& inPixels,
                                         Placement inPlace = {}) {
  auto image = MakeIndexedImage(inColors, inWidth, inPixels);
  // The record is allocated here and handed to the image by SetFrameInfo below; nothing in this
  // helper deletes it.
  auto* info = new LmGIFFrameInfo;
  info->mLeft = inPlace.left;
  info->mTop = inPlace.top;
  info->mWidth = uint16_t(image->GetWidth());
  info->mHeight = uint16_t(image->GetHeight());
  info->mHasColorTable = 1;
  info->mColorTable.CopyFrom(image->GetColorTable());
  // Delay and disposal get values other than zero so that a test can tell a carried-over record
  // from a fresh one; the crop test looks for the delay of 7.
  info->mDelay = 7;
  info->mDisposal = 2;
  info->mTransparent = inPlace.transparent;
  info->mTransparentIndex = inPlace.transparentIndex;
  image->SetFrameInfo(info);
  return image;
}

// The cast is unchecked and relies on the frame holding a GIF record. The reference points into
// the frame's own record, so it must not be used after that record is replaced or the frame is
// gone.
const LmGIFFrameInfo& InfoOf(const LmGIFFrame& inFrame) {
  return *static_cast<const LmGIFFrameInfo*>(inFrame.GetFrameInfo());
}

// 1 for every transparent pixel, read through the mask's own convention.
std::vector<uint8_t> TransparencyOf(const LmGIFFrame& inFrame) {
  std::vector<uint8_t> transparent;
  const LmBitmapImage& mask = *inFrame.GetMask();
  for (uint32_t y = 0; y < mask.GetHeight(); ++y) {
    // Asking IsVisible rather than reading the bit gives the same answer for masked-out value 0
    // and 1, so one expected vector serves both conventions. Only real columns are visited, which
    // leaves row padding out.
    for (uint32_t x = 0; x < mask.GetWidth(); ++x) transparent.push_back(!mask.IsVisible(x, y));
  }
  return transparent;
}

// A mask of the given transparency with the given masked-out value; every
// bit beyond the last pixel of a row holds the transparent value.
std::unique_ptr<LmBitmapImage> MaskOf(uint32_t inWidth, const std::vector<uint8_t>& inTransparent,
                                      uint8_t inMaskedOut) {
  // The height follows from the vector length, so inWidth must not be zero and the length should
  // be a multiple of it: 20 entries at width 10 give 2 rows.
  auto mask = std::make_unique<LmBitmapImage>(inWidth, uint32_t(inTransparent.size() / inWidth));
  mask->SetMaskedOutValue(inMaskedOut);
  mask->SetEraseMode(0);
  // The erase has to come before the pixel loop, which writes only the opaque pixels. Transparent
  // pixels and row padding keep what the erase left, and that padding is what the padding tests
  // depend on.
  mask->Erase();
  for (uint32_t i = 0; i < inTransparent.size(); ++i) {
    // An opaque pixel gets the opposite of the masked-out value: 0 when that value is 1, and 1
    // when it is 0.
    if (!inTransparent[i]) mask->SetPixel(i % inWidth, i / inWidth, uint8_t(1 - inMaskedOut));
  }
  return mask;
}

// A frame over inPixels whose transparent pixels are given by inTransparent.
std::unique_ptr<LmGIFFrame> FrameWithMask(const std::vector<LmRGBColor>& inColors, uint32_t inWidth,
                                          const std::vector<uint8_t>& inPixels,
                                          const std::vector<uint8_t>& inTransparent,
                                          uint8_t inMaskedOut = 1, Placement inPlace = {}) {
  const auto image = GIFImage(inColors, inWidth, inPixels, inPlace);
  const auto mask = MaskOf(inWidth, inTransparent, inMaskedOut);
  // The image and the mask are destroyed on return, so this helper depends on the frame
  // constructor making its own copies of both.
  return std::make_unique<LmGIFFrame>(image.get(), mask.get());
}

TEST(LmGIFFrame, BlankFrameIsOpaqueOverOneBlackEntry) {
  LmGIFFrame frame(5, 3);
  EXPECT_EQ(frame.GetWidth(), 5u);
  EXPECT_EQ(frame.GetHeight(), 3u);
  EXPECT_EQ(ColorsOf(frame.GetImage()->GetColorTable()), (std::vector<LmRGBColor>{{0, 0, 0}}));
  EXPECT_EQ(PixelsOf(*frame.GetImage()), std::vector<uint8_t>(15, 0));
  EXPECT_EQ(TransparencyOf(frame), std::vector<uint8_t>(15, 0));
  // The mask convention of a frame: bit 1 is transparent, a new mask is all 0.
  EXPECT_EQ(frame.GetMask()->GetMaskedOutValue(), 1);
  const uint8_t* bits = frame.GetMask()->LockPixels();
  // Five columns fit in the first byte of a row, so one byte per row covers the pixels. Rows are
  // stepped by GetRowBytes because a row may be longer than its pixels need.
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(bits[y * frame.GetMask()->GetRowBytes()], 0);
  frame.GetMask()->UnlockPixels();

  const LmGIFFrameInfo& info = InfoOf(frame);
  EXPECT_EQ(info.mWidth, 5);
  EXPECT_EQ(info.mHeight, 3);
  EXPECT_EQ(info.mHasControl, 1);
  EXPECT_EQ(info.mCodeSize, 8);
  EXPECT_EQ(info.mHasColorTable, 1);
  EXPECT_EQ(info.mColorTable.GetSize(), 1u);
  EXPECT_FALSE(frame.IsTransparent());
}

TEST(LmGIFFrame, ImageWithoutGIFRecordGetsTheDefaultRecord) {
  const auto image = MakeIndexedImage(Greys(4), 2, {0, 1, 2, 3});
  // The counter reads 1 while the frame exists and again after it is gone, so the frame neither
  // copied the foreign record nor destroyed it. The frame still takes size and colour table from
  // the image into its own default record.
  int live = 0;
  image->SetFrameInfo(new CountingFrameInfo(&live));
  {
    LmGIFFrame frame(image.get());
    const LmGIFFrameInfo& info = InfoOf(frame);
    EXPECT_EQ(info.mLeft, 0);
    EXPECT_EQ(info.mWidth, 2);
    EXPECT_EQ(info.mHeight, 2);
    EXPECT_EQ(ColorsOf(info.mColorTable), Greys(4));
    EXPECT_EQ(info.mTransparent, 0);
    EXPECT_EQ(live, 1);  // the caller's image keeps its own record
  }
  EXPECT_EQ(live, 1);
}

// Each case pairs a record flag and pixel values with the mask the frame should derive from them.
// The transparent index is 3 throughout, and expectedFlag is the frame's flag, which can differ
// from the one in the record passed in.
struct MaskFromRecordCase {
  const char* name;
  uint8_t transparent;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> expectedTransparent;
  bool expectedFlag;
};

TEST(LmGIFFrame, MaskFollowsTheRecordsTransparency) {
  const std::vector<MaskFromRecordCase> cases = {
      {"index 3 used", 1, {3, 1, 3, 0, 2, 3}, {1, 0, 1, 0, 0, 1}, true},
      {"flag clear", 0, {3, 1, 3, 0, 2, 3}, {0, 0, 0, 0, 0, 0}, false},
      {"index 3 unused", 1, {0, 1, 2, 0, 2, 1}, {0, 0, 0, 0, 0, 0}, false},
  };
  for (const MaskFromRecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image =
        GIFImage(Greys(4), 3, c.pixels, {.transparent = c.transparent, .transparentIndex = 3});
    const LmGIFFrame frame(image.get());
    EXPECT_EQ(TransparencyOf(frame), c.expectedTransparent);
    // A set flag does not survive when no pixel uses the index: with pixels 0 1 2 0 2 1 and index
    // 3 the mask has nothing transparent and the frame reports false. The index itself stays 3.
    EXPECT_EQ(frame.IsTransparent(), c.expectedFlag);
    EXPECT_EQ(frame.HasTransparentPixels(), c.expectedFlag);
    EXPECT_EQ(frame.GetTransparentIndex(), 3);
    EXPECT_EQ(PixelsOf(*frame.GetImage()), c.pixels);
    // The frame works on its own copy.
    EXPECT_NE(frame.GetImage(), image.get());
    // In the unused-index case the frame has cleared its own flag while the source still reads 1,
    // which shows that the record was copied and not shared.
    EXPECT_EQ(static_cast<const LmGIFFrameInfo*>(image->GetFrameInfo())->mTransparent,
              c.transparent);
  }
}

// When a mask is supplied it decides the flag, whatever the image's record says. Here the record
// says opaque and the mask has one transparent pixel, so the frame is transparent. The mask's
// masked-out value is kept and not converted.
TEST(LmGIFFrame, ImageAndMaskConstructionTakesTheFlagFromTheMask) {
  for (uint8_t maskedOut : {0, 1}) {
    SCOPED_TRACE(int(maskedOut));
    const auto opaque = FrameWithMask(Greys(2), 2, {0, 1}, {0, 0}, maskedOut);
    EXPECT_FALSE(opaque->IsTransparent());
    const auto image = GIFImage(Greys(2), 2, {0, 1}, {.transparent = 0});
    const auto mask = MaskOf(2, {0, 1}, maskedOut);
    const LmGIFFrame frame(image.get(), mask.get());
    EXPECT_TRUE(frame.IsTransparent());
    EXPECT_EQ(TransparencyOf(frame), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(frame.GetMask()->GetMaskedOutValue(), maskedOut);
  }
}

TEST(LmGIFFrame, MarkIndexFollowsTheMasksConvention) {
  for (uint8_t maskedOut : {0, 1}) {
    SCOPED_TRACE(int(maskedOut));
    // 10 columns: the second byte of each mask row is partly padding.
    const std::vector<uint8_t> pixels = {0, 1, 2, 1, 0, 0, 1, 2, 2, 1,
                                         2, 2, 0, 0, 1, 1, 0, 0, 0, 1};
    auto frame = FrameWithMask(Greys(3), 10, pixels, std::vector<uint8_t>(20, 0), maskedOut);

    // Each pixel of value 1 turns transparent, whichever bit stands for that. The mask began with
    // every pixel opaque, so the expected vector is simply the positions holding 1.
    frame->AddTransparentIndex(1);
    std::vector<uint8_t> expected(20);
    for (size_t i = 0; i < 20; ++i) expected[i] = pixels[i] == 1;
    EXPECT_EQ(TransparencyOf(*frame), expected);
    EXPECT_TRUE(frame->IsTransparent());

    frame->AddTransparentIndex(2);  // adds to the transparent pixels
    for (size_t i = 0; i < 20; ++i) expected[i] = pixels[i] != 0;
    EXPECT_EQ(TransparencyOf(*frame), expected);

    frame->AddOpaqueIndex(1);
    frame->AddOpaqueIndex(2);
    EXPECT_EQ(TransparencyOf(*frame), std::vector<uint8_t>(20, 0));
    // The padding bits were set to the transparent value by the mask helper, so the flag clears
    // only if the check after marking leaves them out.
    EXPECT_FALSE(frame->IsTransparent());
    EXPECT_EQ(PixelsOf(*frame->GetImage()), pixels);
  }
}

TEST(LmGIFFrame, MarkIndexWithoutMatchLeavesTheFlag) {
  auto frame = FrameWithMask(Greys(4), 2, {0, 1, 1, 2}, {0, 0, 0, 0});
  // The flag is forced out of step with a fully opaque mask, so any recomputation would show as a
  // change to false. Index 3 occurs in no pixel, and the next two calls must therefore leave the
  // flag alone.
  frame->SetTransparent(true);
  frame->AddOpaqueIndex(3);
  EXPECT_TRUE(frame->IsTransparent());
  frame->AddTransparentIndex(3);
  EXPECT_TRUE(frame->IsTransparent());
  frame->AddOpaqueIndex(2);  // a match: the flag follows the mask again
  EXPECT_FALSE(frame->IsTransparent());
}

// Unlike AddTransparentIndex, MaskFromIndex drops earlier transparency: the first two pixels start
// transparent and end opaque. The second call shows the same, as index 2 takes over from index 3
// instead of joining it.
TEST(LmGIFFrame, MaskFromIndexReplacesTheMask) {
  auto frame = FrameWithMask(Greys(4), 2, {0, 1, 2, 3}, {1, 1, 0, 0});
  // Sets a known erase mode, so that the last check can tell whether the calls in between left it
  // in place.
  frame->GetMask()->SetEraseMode(0);
  frame->MaskFromIndex(3);
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_TRUE(frame->IsTransparent());
  frame->MaskFromIndex(2);
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 0, 1, 0}));
  frame->ClearMask();
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(frame->IsTransparent());
  EXPECT_EQ(frame->GetMask()->GetEraseMode(), 0);  // restored after the fill
}

TEST(LmGIFFrame, FillTransparentWritesOnlyTransparentPixels) {
  for (uint8_t maskedOut : {0, 1}) {
    SCOPED_TRACE(int(maskedOut));
    // 3 columns: five padding bits per mask row hold the transparent value.
    auto frame = FrameWithMask(Greys(8), 3, {1, 2, 3, 4, 5, 6, 7, 1, 2},
                               {1, 0, 1, 0, 0, 0, 1, 1, 0}, maskedOut);
    frame->FillTransparent(0);
    // The fill goes by mask position: places 0, 2, 6 and 7 become 0 and the other five keep their
    // values. The mask itself must come out unchanged.
    EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{0, 2, 0, 4, 5, 6, 0, 0, 2}));
    EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 1, 1, 0}));
  }
}

TEST(LmGIFFrame, HasTransparentPixelsIgnoresRowPadding) {
  for (uint8_t maskedOut : {0, 1}) {
    SCOPED_TRACE(int(maskedOut));
    // With three columns, a scan of whole bytes would meet the transparent padding and report a
    // false hit. The second frame has its only transparent pixel at the end of the last row, so
    // stopping too early would miss it.
    EXPECT_FALSE(FrameWithMask(Greys(2), 3, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0}, maskedOut)
                     ->HasTransparentPixels());
    EXPECT_TRUE(FrameWithMask(Greys(2), 3, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 1}, maskedOut)
                    ->HasTransparentPixels());
  }
}

// When the table grows, the new entry goes at its end, so expectedIndex then equals the old
// tableSize: 16 used entries give index 16 and a table of 17.
struct ChooseCase {
  const char* name;
  uint32_t tableSize;
  std::vector<uint8_t> opaqueValues;  // one opaque pixel each
  uint8_t expectedIndex;
  uint32_t expectedTableSize;
};

// Opaque pixels with the given values, then three transparent pixels whose
// values the counting must ignore.
std::unique_ptr<LmGIFFrame> FrameUsing(uint32_t inTableSize, const std::vector<uint8_t>& inOpaque,
                                       uint8_t inTransparentValue) {
  std::vector<uint8_t> pixels = inOpaque;
  std::vector<uint8_t> transparent(inOpaque.size(), 0);
  for (int i = 0; i < 3; ++i) {
    pixels.push_back(inTransparentValue);
    transparent.push_back(1);
  }
  // The image is a single row, so its width is the pixel count. The three transparent pixels also
  // switch the frame's flag on, which lets ChooseTransparentIndex act without being forced.
  return FrameWithMask(Greys(inTableSize), uint32_t(pixels.size()), pixels, transparent);
}

std::vector<uint8_t> Range(uint32_t inCount) {
  std::vector<uint8_t> values;
  for (uint32_t i = 0; i < inCount; ++i) values.push_back(uint8_t(i));
  return values;
}

TEST(LmGIFFrame, ChooseTransparentIndexPicksOrAddsAnEntry) {
  // The values 3, 7, 9, 11, 13 and 14 are missing here, and the lowest of them, 3, is the one to
  // be picked.
  std::vector<uint8_t> tenOfSixteen = {0, 1, 2, 4, 5, 6, 8, 10, 12, 15};
  const std::vector<ChooseCase> cases = {
      {"lowest unused entry", 16, tenOfSixteen, 3, 16},
      {"every entry used: the table grows", 16, Range(16), 16, 17},
      {"32 used colours grow past a power of two", 32, Range(32), 32, 33},
      {"255 entries grow to a full table", 255, Range(255), 255, 256},
      {"a one-entry table", 1, {0}, 1, 2},
      {"no opaque pixel", 4, {}, 0, 4},
  };
  for (const ChooseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The transparent pixels carry a used value: they must not count.
    const uint8_t transparentValue = c.opaqueValues.empty() ? 0 : c.opaqueValues.back();
    auto frame = FrameUsing(c.tableSize, c.opaqueValues, transparentValue);
    frame->ChooseTransparentIndex(false);
    EXPECT_EQ(frame->GetTransparentIndex(), c.expectedIndex);
    const LmColorTable& table = frame->GetImage()->GetColorTable();
    ASSERT_EQ(table.GetSize(), c.expectedTableSize);
    // Only the original entries are compared; the colour given to an added entry is left
    // unchecked.
    for (uint32_t i = 0; i < c.tableSize; ++i) {
      EXPECT_EQ(table.GetColor(i), (LmRGBColor{uint8_t(i), uint8_t(i), uint8_t(i)}));
    }
    // Opaque pixels keep their values whether an entry was free or added; only the three
    // transparent pixels at the end are rewritten to the chosen index.
    std::vector<uint8_t> expected = c.opaqueValues;
    expected.insert(expected.end(), 3, c.expectedIndex);
    EXPECT_EQ(PixelsOf(*frame->GetImage()), expected);
    EXPECT_TRUE(frame->IsTransparent());
  }
}

TEST(LmGIFFrame, ChooseTransparentIndexMergesTheLeastCostlyColour) {
  // 64 entries, all used: entry i is (4i, 0, 0) except entry 20, which sits
  // at distance 1 from entry 21. The five least-used entries are 10, 20,
  // 30, 40 and 50 with counts 1 to 5; entry 20 scores 2 * 1, the others at
  // least 16.
  std::vector<LmRGBColor> colors;
  for (uint32_t i = 0; i < 64; ++i) colors.push_back({uint8_t(4 * i), 0, 0});
  // Entry 21 is (84, 0, 0), one step away. The other entries lie 4 apart, and the score multiplies
  // the use count by the squared distance, so entry 10 costs 1 * 16 against 2 * 1 for entry 20.
  colors[20] = {85, 0, 0};
  std::vector<uint8_t> pixels, transparent;
  for (uint32_t i = 0; i < 64; ++i) {
    // Gives 1, 2, 3, 4 and 5 pixels to entries 10 to 50 and ten to each other entry. Entries 0 and
    // 60 are multiples of ten too, so the range test is needed to keep them at ten.
    const uint32_t count = i % 10 == 0 && i >= 10 && i <= 50 ? i / 10 : 10;
    pixels.insert(pixels.end(), count, uint8_t(i));
  }
  transparent.assign(pixels.size(), 0);
  // Transparent pixels of value 20 would make it the most used if counted.
  pixels.insert(pixels.end(), 20, 20);
  transparent.insert(transparent.end(), 20, 1);
  auto frame = FrameWithMask(colors, uint32_t(pixels.size()), pixels, transparent);

  frame->ChooseTransparentIndex(false);
  EXPECT_EQ(frame->GetTransparentIndex(), 20);
  // A fully used table of 64 gives up an entry and keeps its size, whereas the fully used table of
  // 32 in the previous test grew.
  EXPECT_EQ(frame->GetImage()->GetColorTable().GetSize(), 64u);
  std::vector<uint8_t> expected = pixels;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Two different moves meet at value 20: opaque pixels that used it go to the nearest entry,
    // 21, and transparent pixels take it over as their index. Mixing them up would turn visible
    // pixels transparent.
    if (transparent[i]) {
      expected[i] = 20;
    } else if (expected[i] == 20) {
      expected[i] = 21;
    }
  }
  EXPECT_EQ(PixelsOf(*frame->GetImage()), expected);
}

TEST(LmGIFFrame, ChooseTransparentIndexKeepsAFullTableAtItsSize) {
  // Every one of 256 grey entries used once: all candidates score 3 and the
  // first, entry 0, is merged into its nearest entry 1.
  auto frame = FrameUsing(256, Range(256), 7);
  frame->ChooseTransparentIndex(false);
  EXPECT_EQ(frame->GetTransparentIndex(), 0);
  EXPECT_EQ(frame->GetImage()->GetColorTable().GetSize(), 256u);
  std::vector<uint8_t> expected = Range(256);
  expected[0] = 1;
  expected.insert(expected.end(), 3, 0);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), expected);
}

TEST(LmGIFFrame, ChooseTransparentIndexOnAnOpaqueFrameNeedsForce) {
  const std::vector<uint8_t> pixels = {0, 1, 3, 3};
  auto frame = FrameWithMask(Greys(4), 4, pixels, {0, 0, 1, 1});
  // Clears the flag while the mask still has two transparent pixels. Without force the call goes
  // by the flag and leaves pixels and index as they were.
  frame->SetTransparent(false);
  frame->ChooseTransparentIndex(false);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), pixels);
  EXPECT_EQ(frame->GetTransparentIndex(), 0);

  frame->ChooseTransparentIndex(true);
  // Entry 3 is used only by transparent pixels and so counts as unused, as does entry 2; the lower
  // one wins, and the two pixels move from 3 to 2.
  EXPECT_EQ(frame->GetTransparentIndex(), 2);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{0, 1, 2, 2}));
  EXPECT_FALSE(frame->IsTransparent());  // the flag itself is not changed
}

struct CropCase {
  const char* name;
  uint32_t width;
  std::vector<uint8_t> transparent;
  uint8_t maskedOut;
  // The members are given in the order left, top, bottom, right, with bottom and right exclusive:
  // {3, 5, 6, 8} means columns 3 to 7 of row 5.
  LmRect expected;  // in frame coordinates
};

TEST(LmGIFFrame, CropToOpaqueKeepsTheFramesPlaceOnTheScreen) {
  auto opaqueAt = [](uint32_t inWidth, uint32_t inHeight,
                     std::vector<std::pair<uint32_t, uint32_t>> inOpaque) {
    std::vector<uint8_t> transparent(inWidth * inHeight, 1);
    for (auto [x, y] : inOpaque) transparent[y * inWidth + x] = 0;
    return transparent;
  };
  // The last case fixes the fallback: with nothing opaque the crop is the single pixel at the
  // origin, not an empty frame. The padding case expects the crop to end at column 2, although the
  // bits after the row's pixels are set.
  const std::vector<CropCase> cases = {
      {"one row of opaque pixels", 10, opaqueAt(10, 8, {{3, 5}, {5, 5}, {7, 5}}), 1, {3, 5, 6, 8}},
      {"box spread over rows", 12, opaqueAt(12, 4, {{9, 0}, {2, 3}}), 1, {2, 0, 4, 10}},
      {"masked-out value 0", 12, opaqueAt(12, 4, {{9, 1}, {4, 2}}), 0, {4, 1, 3, 10}},
      {"padding bits are not pixels", 3, {0, 0, 1, 1, 1, 1}, 1, {0, 0, 1, 2}},
      {"opaque up to the last column", 11, opaqueAt(11, 2, {{10, 1}}), 0, {10, 1, 2, 11}},
      {"no opaque pixel", 5, std::vector<uint8_t>(15, 1), 1, {0, 0, 1, 1}},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t height = uint32_t(c.transparent.size() / c.width);
    std::vector<uint8_t> pixels(c.transparent.size());
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 7);
    auto frame = FrameWithMask(Greys(7), c.width, pixels, c.transparent, c.maskedOut,
                               {.left = 10, .top = 20, .transparent = 1, .transparentIndex = 6});
    frame->SetBackground({1, 2, 3});
    // The crop comes back as a new frame owned by the caller, hence the unique_ptr.
    const std::unique_ptr<LmGIFFrame> cropped(frame->CropToOpaque());

    const uint32_t w = c.expected.right - c.expected.left;
    const uint32_t h = c.expected.bottom - c.expected.top;
    ASSERT_EQ(cropped->GetWidth(), w);
    ASSERT_EQ(cropped->GetHeight(), h);
    const LmGIFFrameInfo& info = InfoOf(*cropped);
    // The offset inside the frame is added to the frame's own position, so the pixels stay where
    // they were on the screen: left 10 with a crop starting at column 3 gives 13.
    EXPECT_EQ(info.mLeft, 10 + c.expected.left);
    EXPECT_EQ(info.mTop, 20 + c.expected.top);
    EXPECT_EQ(info.mWidth, w);
    EXPECT_EQ(info.mHeight, h);
    // The flag is carried over and not recomputed. In the padding case both cropped pixels are
    // opaque and the flag still reads 1, unlike Crop, which clears it when the area has no
    // transparent pixel.
    EXPECT_EQ(info.mTransparent, 1);
    EXPECT_EQ(info.mTransparentIndex, 6);
    EXPECT_EQ(info.mDelay, 7);
    EXPECT_EQ(cropped->GetBackground(), (LmRGBColor{1, 2, 3}));
    std::vector<uint8_t> expectedPixels, expectedTransparent;
    for (uint32_t y = c.expected.top; y < c.expected.bottom; ++y) {
      for (uint32_t x = c.expected.left; x < c.expected.right; ++x) {
        expectedPixels.push_back(pixels[y * c.width + x]);
        expectedTransparent.push_back(c.transparent[y * c.width + x]);
      }
    }
    EXPECT_EQ(PixelsOf(*cropped->GetImage()), expectedPixels);
    EXPECT_EQ(TransparencyOf(*cropped), expectedTransparent);
    // The receiver is unchanged.
    EXPECT_EQ(frame->GetWidth(), c.width);
    EXPECT_EQ(frame->GetHeight(), height);
    EXPECT_EQ(InfoOf(*frame).mLeft, 10);
  }
}

TEST(LmGIFFrame, CropToOpaqueOfAFrameWithoutPixels) {
  // With zero columns there is no origin pixel to fall back on, so the result keeps the size 0 by
  // 3.
  const LmGIFFrame frame(0, 3);
  const std::unique_ptr<LmGIFFrame> cropped(frame.CropToOpaque());
  EXPECT_EQ(cropped->GetWidth(), 0u);
  EXPECT_EQ(cropped->GetHeight(), 3u);
  EXPECT_EQ(InfoOf(*cropped).mHeight, 3);
}

TEST(LmGIFFrame, CropKeepsRecordAndMaskConsistent) {
  auto frame = FrameWithMask(Greys(4), 4, {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2},
                             {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1,
                             {.left = 5, .top = 6, .transparent = 1, .transparentIndex = 3});
  frame->SetBackground({9, 8, 7});
  const std::unique_ptr<LmGIFFrame> inner(
      static_cast<LmGIFFrame*>(frame->Crop({.left = 1, .top = 1, .bottom = 3, .right = 3})));
  // Columns 1 and 2 of rows 1 and 2 are taken, which read 2 1 and 1 2. The transparent pixels at
  // (0, 0) and (3, 1) both lie outside this area.
  EXPECT_EQ(PixelsOf(*inner->GetImage()), (std::vector<uint8_t>{2, 1, 1, 2}));
  EXPECT_EQ(TransparencyOf(*inner), (std::vector<uint8_t>{0, 0, 0, 0}));
  const LmGIFFrameInfo& info = InfoOf(*inner);
  EXPECT_EQ(info.mLeft, 6);
  EXPECT_EQ(info.mTop, 7);
  EXPECT_EQ(info.mWidth, 2);
  EXPECT_EQ(info.mHeight, 2);
  EXPECT_EQ(info.mTransparent, 0);  // no transparent pixel in the area
  EXPECT_EQ(inner->GetBackground(), (LmRGBColor{9, 8, 7}));

  const std::unique_ptr<LmGIFFrame> corner(
      static_cast<LmGIFFrame*>(frame->Crop({.left = 2, .top = 0, .bottom = 2, .right = 4})));
  EXPECT_EQ(TransparencyOf(*corner), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(InfoOf(*corner).mTransparent, 1);
  EXPECT_EQ(InfoOf(*corner).mLeft, 7);

  // The right edge 5 exceeds the width of 4, and the area is refused rather than clipped. The
  // delete only matters if the call should return a frame after all.
  EXPECT_EQ(CodeOf([&] { delete frame->Crop({.left = 3, .top = 0, .bottom = 1, .right = 5}); }),
            km_BadParamErr);
}

TEST(LmGIFFrame, CopiesAreDeep) {
  auto frame = FrameWithMask(Greys(3), 3, {0, 1, 2}, {0, 1, 0}, 1, {.left = 4, .transparent = 1});
  frame->SetBackground({5, 6, 7});
  const std::unique_ptr<LmGIFFrame> clone(static_cast<LmGIFFrame*>(frame->Clone()));
  // The target starts at another size, so CopyFrom has to replace its dimensions along with the
  // image, mask, record and background.
  LmGIFFrame target(1, 1);
  target.CopyFrom(*frame);
  for (LmGIFFrame* copy : {clone.get(), &target}) {
    EXPECT_EQ(copy->GetWidth(), 3u);
    EXPECT_EQ(PixelsOf(*copy->GetImage()), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(TransparencyOf(*copy), (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(InfoOf(*copy).mLeft, 4);
    EXPECT_EQ(copy->GetBackground(), (LmRGBColor{5, 6, 7}));
    EXPECT_NE(copy->GetImage(), frame->GetImage());
    EXPECT_NE(copy->GetMask(), frame->GetMask());
    EXPECT_NE(copy->GetFrameInfo(), frame->GetFrameInfo());
  }
  // Changes both mask and pixels of the clone; the source must show neither, which would fail if
  // either part were shared.
  clone->AddTransparentIndex(0);
  clone->FillTransparent(2);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 1, 0}));
}

TEST(LmGIFFrame, MissingPartsRaiseNilObject) {
  LmGIFFrame frame(2, 2);
  // Ownership of both parts is taken before ResetFields, which forgets the pointers without
  // deleting them. The unique_ptrs then free the parts, and the frame is left with none.
  std::unique_ptr<LmIndexedImage> image(frame.GetImage());
  std::unique_ptr<LmBitmapImage> mask(frame.GetMask());
  frame.ResetFields();
  EXPECT_EQ(frame.GetImage(), nullptr);
  LmGIFFrame target(1, 1);
  // The entries use either the emptied frame or the intact target with a null argument. Calls that
  // return a new frame are wrapped in delete so that an unexpected success would not leak.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"IsTransparent", [&] { frame.IsTransparent(); }},
      {"ClearMask", [&] { frame.ClearMask(); }},
      {"MarkIndex", [&] { frame.MarkIndex(0, true); }},
      {"ChooseTransparentIndex", [&] { frame.ChooseTransparentIndex(true); }},
      {"CropToOpaque", [&] { delete frame.CropToOpaque(); }},
      {"Clone", [&] { delete frame.Clone(); }},
      {"CopyFrom", [&] { target.CopyFrom(frame); }},
      {"GetFrameInfo", [&] { frame.GetFrameInfo(); }},
      {"SetFrameInfo null", [&] { target.SetFrameInfo(nullptr); }},
      {"ReplaceImage null", [&] { target.ReplaceImage(nullptr); }},
      {"Paste",
       [&] {
         target.Paste({0, 0}, &frame);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CodeOf(call), km_NilObjectErr);
  }
  // The target is untouched by the failed copy.
  EXPECT_EQ(target.GetWidth(), 1u);
  ASSERT_NE(target.GetImage(), nullptr);
}

TEST(LmGIFFrame, ReplaceHandsTheOldPartBack) {
  auto frame = FrameWithMask(Greys(4), 2, {0, 1, 2, 3}, {0, 0, 0, 0});
  LmIndexedImage* oldImage = frame->GetImage();
  auto newImage = GIFImage(Greys(4), 2, {3, 3, 3, 3}, {.left = 9});
  // Ownership crosses both ways: the frame takes the released image and the caller receives the
  // old one to free. The record travels with its image, so the frame's left edge becomes 9.
  std::unique_ptr<LmIndexedImage> returned(frame->ReplaceImage(newImage.release()));
  EXPECT_EQ(returned.get(), oldImage);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{3, 3, 3, 3}));
  EXPECT_EQ(InfoOf(*frame).mLeft, 9);

  LmBitmapImage* oldMask = frame->GetMask();
  std::unique_ptr<LmBitmapImage> returnedMask(
      frame->ReplaceMask(MaskOf(2, {0, 0, 1, 0}, 1).release()));
  EXPECT_EQ(returnedMask.get(), oldMask);
  // Replacing the mask also updates the flag, which was clear before because the first mask was
  // fully opaque.
  EXPECT_TRUE(frame->IsTransparent());
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 0, 1, 0}));

  // An image without a record is refused and stays the caller's.
  auto bare = MakeIndexedImage(Greys(4), 2, {0, 0, 0, 0});
  // The pointer is passed without releasing it, since a refused image must still be freed by the
  // caller.
  EXPECT_EQ(CodeOf([&] { frame->ReplaceImage(bare.get()); }), km_NilObjectErr);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{3, 3, 3, 3}));
}

TEST(LmGIFFrame, FrameRecordIsTheImagesRecord) {
  LmGIFFrame frame(2, 1);
  auto* info = new LmGIFFrameInfo;
  info->mDelay = 40;
  // The very pointer handed in is returned and stored, so no copy is made and the record belongs
  // to the frame's image from here on.
  EXPECT_EQ(frame.SetFrameInfo(info), info);
  EXPECT_EQ(frame.GetImage()->GetFrameInfo(), info);
  std::unique_ptr<LmImgFmtFrameInfo> detached(frame.DetachFrameInfo());
  EXPECT_EQ(detached.get(), info);
  EXPECT_EQ(frame.GetImage()->GetFrameInfo(), nullptr);
  // The flag is kept in the record, so a frame whose record was detached cannot answer and raises
  // the error instead of returning false.
  EXPECT_EQ(CodeOf([&] { frame.IsTransparent(); }), km_NilObjectErr);
  // Gives the detached record back to the frame; null is returned because there was no previous
  // record to hand over.
  EXPECT_EQ(frame.ReplaceFrameInfo(detached.release()), nullptr);
  EXPECT_EQ(InfoOf(frame).mDelay, 40);
}

// Each statement dies in a child process, so the objects passed by plain pointer still belong to
// this test. The patterns quote the text of the asserted conditions, so renaming a parameter there
// means changing them here. Each size mismatch varies one dimension only, which ties it to a
// single condition.
TEST(LmGIFFrameDeathTest, MismatchedPartsAreAssertions) {
  LmGIFFrame frame(2, 2);
  int live = 0;
  CountingFrameInfo foreign(&live);
  EXPECT_DEATH(frame.SetFrameInfo(&foreign),
               "typeid\\( \\*inFormatInfo \\) == typeid\\( LmGIFFrameInfo \\)");
  const auto wide = GIFImage(Greys(1), 3, {0, 0, 0, 0, 0, 0});
  EXPECT_DEATH(frame.ReplaceImage(wide.get()), "inImagePtr->GetWidth\\(\\) == GetWidth\\(\\)");
  const auto mask = MaskOf(2, {0, 0, 0, 0, 0, 0}, 1);
  EXPECT_DEATH(frame.ReplaceMask(mask.get()), "inMaskPtr->GetHeight\\(\\) == GetHeight\\(\\)");
  const auto image = GIFImage(Greys(1), 2, {0, 0});
  EXPECT_DEATH(LmGIFFrame(image.get(), mask.get()),
               "inIndexedImagePtr->GetHeight\\(\\) == inBitmapImagePtr->GetHeight\\(\\)");
  const auto plain = MakeIndexedImage(Greys(1), 2, {0, 0, 0, 0});
  EXPECT_DEATH(frame.Paste({0, 0}, plain.get()),
               "typeid\\( \\*inImage \\) == typeid\\( \\*this \\)");
}

TEST(LmGIFFrame, PasteCopiesImageAndMask) {
  auto frame = FrameWithMask(Greys(4), 3, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
  const auto patch = FrameWithMask(Greys(4), 2, {1, 2}, {0, 1});
  // The patch of 2 by 1 lands on columns 1 and 2 of row 1. Its transparent second pixel overwrites
  // an opaque one in the mask, and the flag follows.
  frame->Paste({1, 1}, patch.get());
  EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(frame->IsTransparent());
}

TEST(LmGIFFrame, FailedPasteLeavesTheFrameAsItWas) {
  const std::vector<uint8_t> pixels = {3, 2, 1, 0, 1, 2};
  // Another colour table: the image paste refuses.
  auto frame = FrameWithMask(Greys(4), 3, pixels, {0, 1, 0, 0, 0, 0});
  const auto otherTable = FrameWithMask(Greys(5), 2, {4, 4}, {1, 1});
  EXPECT_EQ(CodeOf([&] { frame->Paste({0, 0}, otherTable.get()); }), km_BadParamErr);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), pixels);
  // Another mask convention: the image was pasted and is put back.
  const auto otherMask = FrameWithMask(Greys(4), 2, {3, 3}, {1, 1}, 0);
  EXPECT_EQ(CodeOf([&] { frame->Paste({0, 0}, otherMask.get()); }), km_BadParamErr);
  // Without the restore the first row would read 3 3 1 instead of 3 2 1, since the image part had
  // already been written when the mask part was refused.
  EXPECT_EQ(PixelsOf(*frame->GetImage()), pixels);
  EXPECT_EQ(TransparencyOf(*frame), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(frame->IsTransparent());
}

TEST(LmGIFFrame, SetSizeResizesImageMaskAndRecord) {
  auto frame = FrameWithMask(Greys(4), 2, {1, 2, 3, 1}, {0, 1, 0, 0});
  frame->SetSize(2, 2);  // unchanged: keeps everything
  EXPECT_EQ(PixelsOf(*frame->GetImage()), (std::vector<uint8_t>{1, 2, 3, 1}));
  EXPECT_TRUE(frame->IsTransparent());

  // A real change of size does not carry old content over: the pixels become 0, the mask opaque
  // and the flag false, while the record takes the new dimensions.
  frame->SetSize(5, 3);
  EXPECT_EQ(frame->GetWidth(), 5u);
  EXPECT_EQ(frame->GetMask()->GetWidth(), 5u);
  EXPECT_EQ(frame->GetImage()->GetHeight(), 3u);
  EXPECT_EQ(InfoOf(*frame).mWidth, 5);
  EXPECT_EQ(InfoOf(*frame).mHeight, 3);
  EXPECT_EQ(PixelsOf(*frame->GetImage()), std::vector<uint8_t>(15, 0));
  EXPECT_EQ(TransparencyOf(*frame), std::vector<uint8_t>(15, 0));
  EXPECT_FALSE(frame->IsTransparent());
}

}  // namespace
