/*
 * Exercises a one-bit-per-pixel mask in which a settable masked-out value decides whether a 0 or a
 * 1 bit means hidden. Tests compare the raw row bytes, padding included, or count visible pixels,
 * so that both the stored bits and their meaning are pinned down. Erasing, pasting, cropping and
 * cloning are then checked against that value, which has to travel with the bits.
 */
#include "lmbitmapimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "counting_frame_info.h"
#include "error_code_of.h"
#include "lmerrorcode.h"

namespace {

std::vector<uint8_t> Bytes(const LmRealImage& inImage) {
  const uint8_t* p = inImage.LockPixels();
  // Covers whole rows, so padding bits are compared too. The cast widens the product before it is
  // multiplied. The copy must be made before the unlock, while the address is valid.
  std::vector<uint8_t> bytes(p, p + size_t(inImage.GetRowBytes()) * inImage.GetHeight());
  inImage.UnlockPixels();
  return bytes;
}

uint32_t CountVisible(const LmBitmapImage& inMask) {
  uint32_t visible = 0;
  for (uint32_t y = 0; y < inMask.GetHeight(); ++y) {
    for (uint32_t x = 0; x < inMask.GetWidth(); ++x) visible += inMask.IsVisible(x, y);
  }
  return visible;
}

TEST(LmBitmapImage, NewMaskIsMaskedOutIncludingRowPadding) {
  // Nine pixels need two bytes a row, leaving seven padding bits that must be set as well.
  LmBitmapImage mask(9, 2);
  EXPECT_EQ(mask.GetImageType(), km_BitmapImageType);
  EXPECT_EQ(mask.GetRowBytes(), 2u);
  EXPECT_EQ(mask.GetEraseMode(), 0);
  EXPECT_EQ(mask.GetMaskedOutValue(), 1);
  EXPECT_EQ(Bytes(mask), std::vector<uint8_t>(4, 0xFF));
  EXPECT_EQ(CountVisible(mask), 0u);
}

TEST(LmBitmapImage, SettingAPixelChangesOnlyItsBit) {
  LmBitmapImage mask(9, 2);
  // The leftmost pixel is the top bit of a byte. Pixel 8 of row 1 is therefore the top bit of byte
  // 3, turning 0xFF into 0x7F.
  mask.SetPixel(8, 1, 0);
  EXPECT_EQ(Bytes(mask), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(mask.GetPixel(8, 1), 0);
  EXPECT_TRUE(mask.IsVisible(8, 1));
  mask.SetPixel(2, 0, 0);
  mask.SetPixel(8, 1, 1);
  EXPECT_EQ(Bytes(mask), (std::vector<uint8_t>{0xDF, 0xFF, 0xFF, 0xFF}));

  // The same through a held lock.
  uint8_t* bits = mask.LockPixels();
  // Pixel 7 of row 1 is the lowest bit of byte 2, hence 0xFE.
  LmBitmapImage::SetPixel(bits, mask.GetRowBytes(), 7, 1, 0);
  EXPECT_EQ(LmBitmapImage::GetPixel(bits, mask.GetRowBytes(), 7, 1), 0);
  EXPECT_TRUE(mask.IsVisible(bits, mask.GetRowBytes(), 7, 1));
  EXPECT_EQ(bits[2], 0xFE);
  mask.UnlockPixels();
}

TEST(LmBitmapImage, EraseFillsAsModeAndValueSelect) {
  struct Case {
    uint8_t maskedOut;
    int32_t mode;
    uint8_t fill;
  };
  // Mode 0 fills with the masked-out value and mode 1 with its opposite, so visibility depends on
  // the mode alone: none or all of the 11 * 3 = 33 pixels.
  const Case cases[] = {{1, 0, 0xFF}, {1, 1, 0x00}, {0, 0, 0x00}, {0, 1, 0xFF}};
  for (const Case& c : cases) {
    LmBitmapImage mask(11, 3);
    mask.SetMaskedOutValue(c.maskedOut);
    mask.SetEraseMode(c.mode);
    mask.Erase();
    EXPECT_EQ(Bytes(mask), std::vector<uint8_t>(6, c.fill)) << int(c.maskedOut) << "/" << c.mode;
    EXPECT_EQ(CountVisible(mask), c.mode == 0 ? 0u : 33u);
  }
  LmBitmapImage empty(0, 4);
  empty.Erase();  // nothing to fill
}

TEST(LmBitmapImage, InvalidSettingsAreBadParametersAndChangeNothing) {
  LmBitmapImage mask(4, 4);
  EXPECT_EQ(CodeOf([&] { mask.SetMaskedOutValue(2); }), km_BadParamErr);
  EXPECT_EQ(mask.GetMaskedOutValue(), 1);
  EXPECT_EQ(CodeOf([&] { mask.SetEraseMode(2); }), km_BadParamErr);
  EXPECT_EQ(mask.GetEraseMode(), 0);
}

TEST(LmBitmapImage, VisiblePixelsDifferFromTheMaskedOutValue) {
  LmBitmapImage mask(16, 1);
  uint8_t* bits = mask.LockPixels();
  // The two bytes hold three set bits. With 1 masked out the other 13 pixels are visible; with 0
  // masked out it is those three.
  bits[0] = 0xA0;  // 1010 0000
  bits[1] = 0x01;  // 0000 0001
  mask.UnlockPixels();
  EXPECT_EQ(CountVisible(mask), 13u);
  mask.SetMaskedOutValue(0);
  EXPECT_EQ(CountVisible(mask), 3u);
}

TEST(LmBitmapImage, PasteNeedsTheSameMaskedOutValue) {
  LmBitmapImage target(20, 2), patch(5, 1);
  patch.SetEraseMode(1);
  patch.Erase();
  // The patch is all zeros and lands on columns 6 to 10 of row 1: two bits at the end of byte 3
  // (0xFC) and three at the start of byte 4 (0x1F). The patch's own padding must not spill over.
  target.Paste(LmPoint{6, 1}, &patch);
  EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFC, 0x1F, 0xFF}));

  patch.SetMaskedOutValue(0);
  EXPECT_EQ(CodeOf([&] { target.Paste(LmPoint{0, 0}, &patch); }), km_BadParamErr);
  // The refused paste must not leave a lock behind.
  EXPECT_FALSE(target.IsLocked());
}

TEST(LmBitmapImage, CropKeepsTheMeaningOfTheBits) {
  LmBitmapImage mask(12, 2);
  mask.SetMaskedOutValue(0);
  mask.SetEraseMode(0);
  mask.Erase();  // all masked out (0)
  mask.SetPixel(5, 1, 1);
  mask.SetPixel(9, 1, 1);
  // The rectangle is left 5, top 1, bottom 2, right 10, the last two exclusive. Columns 5 and 9
  // thus become 0 and 4, and the bits must be shifted because column 5 does not start a byte.
  std::unique_ptr<LmImage> cropped(mask.Crop(LmRect{5, 1, 2, 10}));
  const auto& result = dynamic_cast<const LmBitmapImage&>(*cropped);
  EXPECT_EQ(result.GetWidth(), 5u);
  EXPECT_EQ(result.GetMaskedOutValue(), 0);
  EXPECT_TRUE(result.IsVisible(0, 0));
  EXPECT_FALSE(result.IsVisible(1, 0));
  EXPECT_TRUE(result.IsVisible(4, 0));
  EXPECT_EQ(CountVisible(result), 2u);
}

TEST(LmBitmapImage, CloneCopiesBitsSettingsAndRecord) {
  int live = 0;
  LmBitmapImage mask(10, 3);
  mask.SetMaskedOutValue(0);
  mask.SetEraseMode(1);
  mask.Erase();
  mask.SetPixel(3, 2, 0);
  mask.SetFrameInfo(new CountingFrameInfo(&live, 4));
  std::unique_ptr<LmImage> clone(mask.Clone());
  const auto& copy = dynamic_cast<const LmBitmapImage&>(*clone);
  EXPECT_EQ(copy.GetMaskedOutValue(), 0);
  EXPECT_EQ(copy.GetEraseMode(), 1);
  EXPECT_EQ(Bytes(copy), Bytes(mask));
  ASSERT_NE(copy.GetFrameInfo(), nullptr);
  // Two different records and a live count of 2 show that the clone has its own record, so both
  // images can delete theirs.
  EXPECT_NE(copy.GetFrameInfo(), mask.GetFrameInfo());
  EXPECT_EQ(live, 2);
}

TEST(LmBitmapImage, GetRGBPixelsIsWhiteWhereVisible) {
  LmBitmapImage mask(3, 1);
  mask.SetPixel(1, 0, 0);
  // Prefilled with 7 so that the zeros prove black is written for hidden pixels instead of being
  // skipped.
  std::vector<uint8_t> out(9, 7);
  mask.GetRGBPixels(LmRect{0, 0, 1, 3}, LmPoint{0, 0}, 9, 3, 0, 1, 2, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 0}));
}

}  // namespace
