#include "lmbitmapimage.h"

#include <cstring>

#include "lmpixellock.h"

LmBitmapImage::LmBitmapImage(uint32_t inWidth, uint32_t inHeight, LmRowBytesProc inRowBytesProcPtr,
                             LmBaseBuffer* inBuffer)
    : LmRealImage(inWidth, inHeight, 1, 1, inRowBytesProcPtr, inBuffer, km_BitmapImageType),
      mEraseMode(0),
      mMaskedOutValue(1) {
  Erase();
}

// Built empty, so that the storage is allocated once, at the other's size.
LmBitmapImage::LmBitmapImage(const LmBitmapImage& inOther) : LmBitmapImage(0, 0) {
  CopyFrom(inOther);
}

LmBitmapImage::~LmBitmapImage() = default;

void LmBitmapImage::CopyFrom(const LmBitmapImage& inOther) {
  if (&inOther == this) return;
  SetSize(inOther.GetWidth(), inOther.GetHeight());
  mEraseMode = inOther.mEraseMode;
  mMaskedOutValue = inOther.mMaskedOutValue;
  CopyPixelsFrom(inOther);
  CopyFrameInfoFrom(&inOther);
}

void LmBitmapImage::SetEraseMode(int32_t inMode) {
  if (inMode != 0 && inMode != 1) LmThrow(km_BadParamErr);
  mEraseMode = inMode;
}

void LmBitmapImage::SetMaskedOutValue(uint8_t inValue) {
  if (inValue > 1) LmThrow(km_BadParamErr);
  mMaskedOutValue = inValue;
}

uint8_t LmBitmapImage::GetPixel(uint32_t x, uint32_t y) const {
  LmAssert(x < mWidth && y < mHeight);
  const LmPixelLock lock(*this);
  return GetPixel(lock.Pixels(), mRowBytes, x, y);
}

void LmBitmapImage::SetPixel(uint32_t x, uint32_t y, uint8_t value) {
  LmAssert(x < mWidth && y < mHeight);
  const LmPixelLock lock(*this);
  SetPixel(lock.Pixels(), mRowBytes, x, y, value);
}

bool LmBitmapImage::IsVisible(uint32_t x, uint32_t y) const {
  return GetPixel(x, y) != mMaskedOutValue;
}

LmImage* LmBitmapImage::Clone() const { return LmNew<LmBitmapImage>(*this); }

void LmBitmapImage::GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint,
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
  const LmPixelLock lock(*this);
  const uint8_t* pixels = lock.Pixels();
  for (uint32_t y = inSourceRect.top; y < inSourceRect.bottom; ++y) {
    const uint8_t* row = pixels + size_t(y) * mRowBytes;
    uint8_t* out = outData + size_t(inDestPoint.v + y - inSourceRect.top) * inDestRowBytes +
                   size_t(inDestPoint.h) * inDestPixelBytes;
    for (uint32_t x = inSourceRect.left; x < inSourceRect.right; ++x, out += inDestPixelBytes) {
      const uint8_t value = ((row[x >> 3] >> (7 - (x & 7))) & 1) != mMaskedOutValue ? 255 : 0;
      out[inDestRedIndex] = value;
      out[inDestGreenIndex] = value;
      out[inDestBlueIndex] = value;
    }
  }
}

LmRealImage* LmBitmapImage::NewOfSameKind(const LmRect& inRect) const {
  LmBitmapImage* result =
      LmNew<LmBitmapImage>(inRect.right - inRect.left, inRect.bottom - inRect.top, mRowBytesProc);
  // A crop keeps the meaning of the bits it copies.
  result->mMaskedOutValue = mMaskedOutValue;
  result->Erase();
  return result;
}

void LmBitmapImage::CheckPasteCompatible(LmPoint, const LmImage* inImage) const {
  const auto* other = dynamic_cast<const LmBitmapImage*>(inImage);
  if (other == nullptr || other->mMaskedOutValue != mMaskedOutValue) LmThrow(km_BadParamErr);
}

void LmBitmapImage::Erase() {
  if (mBufferPtr == nullptr || !mBufferPtr->IsAllocated() || mWidth == 0 || mHeight == 0) return;
  const bool fillOnes = (mMaskedOutValue == 1) == (mEraseMode == 0);
  const LmPixelLock lock(*this);
  std::memset(lock.Pixels(), fillOnes ? 0xFF : 0x00, mBufferPtr->GetSize());
}
