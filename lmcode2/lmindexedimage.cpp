#include "lmindexedimage.h"

#include <cstring>

#include "lmbitmapimage.h"
#include "lmerrorcode.h"
#include "lmpixellock.h"

namespace {

// Counts of pixel values kept in four tables taken in turn, so that a run of
// one value does not wait for each count before the next: pictures often
// repeat one value (a background, the transparent index) for long stretches.
class Counts {
 public:
  Counts() { std::memset(mCounts, 0, sizeof mCounts); }
  void Add(const uint8_t* inPixels, uint32_t inCount) {
    uint32_t i = 0;
    for (; i + 4 <= inCount; i += 4) {
      ++mCounts[0][inPixels[i]];
      ++mCounts[1][inPixels[i + 1]];
      ++mCounts[2][inPixels[i + 2]];
      ++mCounts[3][inPixels[i + 3]];
    }
    for (; i < inCount; ++i) ++mCounts[0][inPixels[i]];
  }
  void Add(uint8_t inPixel) { ++mCounts[0][inPixel]; }
  void Sum(uint32_t* outCounts) const {
    for (uint32_t v = 0; v < 256; ++v) {
      outCounts[v] = mCounts[0][v] + mCounts[1][v] + mCounts[2][v] + mCounts[3][v];
    }
  }

 private:
  uint32_t mCounts[4][256];
};

}  // namespace

LmIndexedImage::LmIndexedImage(uint32_t inWidth, uint32_t inHeight,
                               const LmColorTable* inColorTable, LmRowBytesProc inRowBytesProcPtr,
                               LmBaseBuffer* inBuffer)
    : LmRealImage(inWidth, inHeight, 8, 1, inRowBytesProcPtr, inBuffer, km_IndexedImageType),
      mBackgroundIndex(0) {
  if (inColorTable != nullptr) {
    mColorTable.CopyFrom(*inColorTable);
  } else {
    mColorTable.SetSize(1);
    mColorTable.SetColor(0, 0, 0, 0);
  }
}

// Built empty, so that the storage is allocated once, at the other's size.
LmIndexedImage::LmIndexedImage(const LmIndexedImage& inOther) : LmIndexedImage(0, 0) {
  CopyFrom(inOther);
}

LmIndexedImage::~LmIndexedImage() { mColorTable.Clear(); }

void LmIndexedImage::CopyFrom(const LmIndexedImage& inOther) {
  if (&inOther == this) return;
  SetSize(inOther.GetWidth(), inOther.GetHeight());
  mBackgroundIndex = inOther.mBackgroundIndex;
  mColorTable.CopyFrom(inOther.mColorTable);
  CopyPixelsFrom(inOther);
  CopyFrameInfoFrom(&inOther);
}

void LmIndexedImage::Histogram(uint32_t* outCounts) const {
  if (outCounts == nullptr) LmThrow(km_NilObjectErr);
  if (mWidth == 0 || mHeight == 0 || mRowBytes == 0 || IsLocked()) LmThrow(km_BadParamErr);
  // All 256 counters: a pixel value beyond the table (a damaged file) then
  // still counts from 0.
  Counts counts;
  const LmPixelLock lock(*this);
  const uint8_t* row = lock.Pixels();
  for (uint32_t y = 0; y < mHeight; ++y, row += mRowBytes) counts.Add(row, mWidth);
  counts.Sum(outCounts);
}

void LmIndexedImage::HistogramWithMask(uint32_t* outCounts, const LmBitmapImage* inMask) const {
  if (outCounts == nullptr || inMask == nullptr) LmThrow(km_NilObjectErr);
  const uint32_t width = mWidth, height = mHeight;
  const uint32_t ourRowBytes = mRowBytes, maskRowBytes = inMask->GetRowBytes();
  // An image without pixels can come from a file; it is refused, not asserted.
  if (!(width && height && ourRowBytes && maskRowBytes)) LmThrow(km_BadParamErr);
  LmAssert(!IsLocked() && !inMask->IsLocked());
  LmAssert(width == inMask->GetWidth() && height == inMask->GetHeight());
  Counts counts;
  // A byte of the mask at a time: the bits of its visible pixels, those
  // beyond the row cleared.
  const uint8_t flip = inMask->GetMaskedOutValue() != 0 ? 0xFF : 0x00;
  const uint32_t maskBytes = (width + 7) / 8;
  const uint8_t lastValid = width % 8 != 0 ? uint8_t(0xFF << (8 - width % 8)) : uint8_t(0xFF);
  const LmPixelLock lock(*this);
  const LmPixelLock maskLock(*inMask);
  const uint8_t* row = lock.Pixels();
  const uint8_t* maskRow = maskLock.Pixels();
  for (uint32_t y = 0; y < height; ++y, row += ourRowBytes, maskRow += maskRowBytes) {
    for (uint32_t i = 0; i < maskBytes; ++i) {
      uint8_t visible = maskRow[i] ^ flip;
      if (i + 1 == maskBytes) visible &= lastValid;
      const uint8_t* pixels = row + size_t(i) * 8;
      if (visible == 0xFF) {
        counts.Add(pixels, 8);
        continue;
      }
      for (; visible != 0; visible = uint8_t(visible << 1), ++pixels) {
        if (visible & 0x80) counts.Add(*pixels);
      }
    }
  }
  counts.Sum(outCounts);
}

uint32_t LmIndexedImage::CountUsedEntries(const uint32_t* inCounts, uint32_t inHistSize) {
  if (inCounts == nullptr) LmThrow(km_NilObjectErr);
  LmAssert(inHistSize);
  uint32_t used = 0;
  for (uint32_t i = 0; i < inHistSize; ++i) used += inCounts[i] != 0;
  return used;
}

uint32_t LmIndexedImage::FindFirstUnusedEntry(uint32_t inHistSize, const uint32_t* inCounts,
                                              bool* outFound) {
  if (inCounts == nullptr) LmThrow(km_NilObjectErr);
  LmAssert(inHistSize);
  for (uint32_t i = 0; i < inHistSize; ++i) {
    if (inCounts[i] == 0) {
      *outFound = true;
      return i;
    }
  }
  *outFound = false;
  return inHistSize;
}

void LmIndexedImage::ReplaceIndex(uint8_t inSrcIndex, uint8_t inDstIndex) {
  const uint32_t sizeOfTable = mColorTable.GetSize();
  LmAssert(inSrcIndex != inDstIndex);
  LmAssert(inSrcIndex < sizeOfTable && inDstIndex < sizeOfTable);
  if (!IsAllocated()) return;
  const LmPixelLock lock(*this);
  uint8_t* row = lock.Pixels();
  for (uint32_t y = 0; y < mHeight; ++y, row += mRowBytes) {
    for (uint32_t x = 0; x < mWidth; ++x) {
      if (row[x] == inSrcIndex) row[x] = inDstIndex;
    }
  }
}

void LmIndexedImage::RemapPixels(const uint8_t* inMap) {
  if (inMap == nullptr) LmThrow(km_NilObjectErr);
  if (!IsAllocated()) return;
  const LmPixelLock lock(*this);
  uint8_t* row = lock.Pixels();
  for (uint32_t y = 0; y < mHeight; ++y, row += mRowBytes) {
    for (uint32_t x = 0; x < mWidth; ++x) row[x] = inMap[row[x]];
  }
}

LmImage* LmIndexedImage::Clone() const { return LmNew<LmIndexedImage>(*this); }

void LmIndexedImage::GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint,
                                  uint32_t inDestRowBytes, uint32_t inDestPixelBytes,
                                  uint32_t inDestRedIndex, uint32_t inDestGreenIndex,
                                  uint32_t inDestBlueIndex, uint8_t* outData) const {
  LmAssert((inDestRedIndex < inDestPixelBytes) && (inDestGreenIndex < inDestPixelBytes) &&
           (inDestBlueIndex < inDestPixelBytes));
  LmAssert((inDestRedIndex != inDestGreenIndex) && (inDestRedIndex != inDestBlueIndex) &&
           (inDestGreenIndex != inDestBlueIndex));
  LmAssert(outData);
  LmAssert((inSourceRect.bottom <= mHeight) && (inSourceRect.right <= mWidth));
  LmAssert((inSourceRect.top < inSourceRect.bottom) && (inSourceRect.left < inSourceRect.right));
  // Values beyond the table (a damaged file) show as black.
  LmRGBColor colors[256] = {};
  const uint32_t tableSize = mColorTable.GetSize() < 256 ? mColorTable.GetSize() : 256;
  for (uint32_t i = 0; i < tableSize; ++i) colors[i] = mColorTable.GetColor(i);
  const LmPixelLock lock(*this);
  const uint8_t* pixels = lock.Pixels();
  for (uint32_t y = inSourceRect.top; y < inSourceRect.bottom; ++y) {
    const uint8_t* row = pixels + size_t(y) * mRowBytes;
    uint8_t* out = outData + size_t(inDestPoint.v + y - inSourceRect.top) * inDestRowBytes +
                   size_t(inDestPoint.h) * inDestPixelBytes;
    for (uint32_t x = inSourceRect.left; x < inSourceRect.right; ++x, out += inDestPixelBytes) {
      const LmRGBColor color = colors[row[x]];
      out[inDestRedIndex] = color.red;
      out[inDestGreenIndex] = color.green;
      out[inDestBlueIndex] = color.blue;
    }
  }
}

LmRealImage* LmIndexedImage::NewOfSameKind(const LmRect& inRect) const {
  return LmNew<LmIndexedImage>(inRect.right - inRect.left, inRect.bottom - inRect.top, &mColorTable,
                               mRowBytesProc);
}

void LmIndexedImage::CheckPasteCompatible(LmPoint, const LmImage* inImage) const {
  const auto* other = dynamic_cast<const LmIndexedImage*>(inImage);
  if (other == nullptr || !(other->mColorTable == mColorTable)) {
    LmCheck(0);
    LmThrow(km_BadParamErr);
  }
}

void LmIndexedImage::Erase() {
  // An image without pixels has nothing to erase.
  if (mWidth == 0 || mHeight == 0) return;
  LmAssert(IsAllocated());
  const LmPixelLock lock(*this);
  std::memset(lock.Pixels(), mBackgroundIndex, mBufferPtr->GetSize());
}
