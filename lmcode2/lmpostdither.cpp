#include "lmpostdither.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lmindexedimage.h"
#include "lmpixellock.h"

namespace {

constexpr uint32_t kEdgeLimit = 180;

void PostDitherImage(LmIndexedImage* ioImagePtr, int32_t inTransparentIndex) {
  LmAssert(ioImagePtr);
  const uint32_t width = ioImagePtr->GetWidth();
  const uint32_t height = ioImagePtr->GetHeight();
  if (width < 5 || height < 2) return;
  const LmPixelLock lock(*ioImagePtr);
  LmDitherPairs pairs(lock.Pixels(), width, height, ioImagePtr->GetRowBytes(),
                      ioImagePtr->GetColorTable(), inTransparentIndex);
  pairs.ForEachCandidate([&pairs](uint32_t x, uint32_t y) { pairs.Swap(x, y); });
}

}  // namespace

bool ColorsFarApart(LmRGBColor inColor1, LmRGBColor inColor2) {
  const auto far = [](int32_t inDifference) { return inDifference < -128 || inDifference > 128; };
  return far(int32_t(inColor1.red) - inColor2.red) ||
         far(int32_t(inColor1.green) - inColor2.green) ||
         far(int32_t(inColor1.blue) - inColor2.blue);
}

LmDitherPairs::LmDitherPairs(uint8_t* ioPixels, uint32_t inWidth, uint32_t inHeight,
                             uint32_t inRowBytes, const LmColorTable& inTable,
                             int32_t inTransparentIndex)
    : mPixels(ioPixels),
      mWidth(inWidth),
      mHeight(inHeight),
      mRowBytes(inRowBytes),
      mTransparentIndex(inTransparentIndex),
      mColors{} {
  const uint32_t size = std::min<uint32_t>(inTable.GetSize(), 256);
  if (size > 0) std::memcpy(mColors, inTable.GetBytes(), size * sizeof(LmRGBColor));
}

uint32_t LmDitherPairs::EdgeStrength(uint32_t x, uint32_t y) const {
  const LmRGBColor n = ColorAt(x, y - 1), s = ColorAt(x, y + 1);
  const LmRGBColor w = ColorAt(x - 1, y), e = ColorAt(x + 1, y);
  const LmRGBColor nw = ColorAt(x - 1, y - 1), ne = ColorAt(x + 1, y - 1);
  const LmRGBColor sw = ColorAt(x - 1, y + 1), se = ColorAt(x + 1, y + 1);
  const auto channel = [&](uint8_t LmRGBColor::*c) -> uint32_t {
    const int32_t gy = 2 * (n.*c - s.*c) + nw.*c + ne.*c - sw.*c - se.*c;
    const int32_t gx = 2 * (e.*c - w.*c) + ne.*c + se.*c - nw.*c - sw.*c;
    return uint32_t(std::min(255, std::abs(gx) + std::abs(gy)));
  };
  return std::max(
      {channel(&LmRGBColor::red), channel(&LmRGBColor::green), channel(&LmRGBColor::blue)});
}

bool LmDitherPairs::ColorsFit(uint32_t x, uint32_t y, uint8_t inA, uint8_t inB) const {
  if (ColorsFarApart(mColors[inA], mColors[inB])) return false;
  return EdgeStrength(x, y) < kEdgeLimit && EdgeStrength(x + 1, y) < kEdgeLimit;
}

void PostDither(LmIndexedImage* ioImagePtr) { PostDitherImage(ioImagePtr, -1); }

void PostDither(LmIndexedImage* ioImagePtr, uint8_t inTransparentIndex) {
  PostDitherImage(ioImagePtr, inTransparentIndex);
}
