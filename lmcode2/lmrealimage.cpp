#include "lmrealimage.h"

#include <cstring>
#include <memory>

#include "lmerrorcode.h"
#include "lmpixellock.h"

namespace {

uint64_t TightRowBytes(uint16_t inChannelDepth, uint16_t inNumChannels, uint32_t inWidth) {
  LmAssert(inNumChannels);
  LmAssert(inChannelDepth == 1 || inChannelDepth == 8 || inChannelDepth == 16);
  const uint64_t units = uint64_t(inWidth) * inNumChannels;
  switch (inChannelDepth) {
    case 1: return (units + 7) / 8;
    case 8: return units;
    default: return units * 2;
  }
}

uint32_t CheckedRowBytes(uint64_t inRowBytes) {
  if (inRowBytes > UINT32_MAX) LmThrow(km_MemoryErr);
  return uint32_t(inRowBytes);
}

// Copies inCount bits from bit inSrcBit of inSrc to bit inDstBit of ioDst,
// leaving every other bit of the destination as it was.
void CopyBits(const uint8_t* inSrc, uint32_t inSrcBit, uint8_t* ioDst, uint32_t inDstBit,
              uint32_t inCount) {
  auto copyOne = [&] {
    const uint8_t bit = (inSrc[inSrcBit >> 3] >> (7 - (inSrcBit & 7))) & 1;
    uint8_t& byte = ioDst[inDstBit >> 3];
    const uint8_t mask = uint8_t(0x80 >> (inDstBit & 7));
    byte = bit ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    ++inSrcBit;
    ++inDstBit;
    --inCount;
  };
  while (inCount != 0 && (inDstBit & 7) != 0) copyOne();
  const uint32_t shift = inSrcBit & 7;
  while (inCount >= 8) {
    // The eight source bits end within the copied range, so the second
    // byte read for an unaligned source is part of it.
    const uint8_t* s = inSrc + (inSrcBit >> 3);
    ioDst[inDstBit >> 3] = shift == 0 ? s[0] : uint8_t((s[0] << shift) | (s[1] >> (8 - shift)));
    inSrcBit += 8;
    inDstBit += 8;
    inCount -= 8;
  }
  while (inCount != 0) copyOne();
}

}  // namespace

uint32_t LmTightRowBytes(const LmRealImage*, uint16_t inChannelDepth, uint16_t inNumChannels,
                         uint32_t inWidth, uint32_t) {
  return CheckedRowBytes(TightRowBytes(inChannelDepth, inNumChannels, inWidth));
}

uint32_t LmAlignedRowBytes(const LmRealImage*, uint16_t inChannelDepth, uint16_t inNumChannels,
                           uint32_t inWidth, uint32_t) {
  return CheckedRowBytes((TightRowBytes(inChannelDepth, inNumChannels, inWidth) + 3) & ~3ull);
}

LmRealImage::LmRealImage(uint32_t inWidth, uint32_t inHeight, uint16_t inChannelDepth,
                         uint16_t inNumChannels, LmRowBytesProc inRowBytesProcPtr,
                         LmBaseBuffer* inBuffer, int32_t inImageType)
    : LmImage(inWidth, inHeight, inImageType),
      mBufferPtr(inBuffer),
      mChannelDepth(inChannelDepth),
      mNumChannels(inNumChannels),
      mRowBytes(0),
      mRowBytesProc(inRowBytesProcPtr) {
  try {
    LmAssert(inChannelDepth && inNumChannels);
    LmAssert(inRowBytesProcPtr);
    if (mBufferPtr == nullptr) mBufferPtr = LmNew<LmBuffer>();
    AllocateBuffer();
    Erase();
  } catch (const LmErrorCode& error) {
    FreeBuffer();
    delete mBufferPtr;
    LmRethrow(error);
  }
}

LmRealImage::~LmRealImage() {
  FreeBuffer();
  delete mBufferPtr;
}

bool LmRealImage::IsAllocated() const {
  return mBufferPtr != nullptr && mWidth != 0 && mHeight != 0 && mBufferPtr->IsAllocated();
}

bool LmRealImage::IsLocked() const { return mBufferPtr != nullptr && mBufferPtr->IsLocked(); }

uint8_t* LmRealImage::LockPixels() const {
  LmAssert(mBufferPtr && mBufferPtr->IsAllocated());
  return static_cast<uint8_t*>(mBufferPtr->Lock());
}

void LmRealImage::UnlockPixels() const {
  LmAssert(mBufferPtr && mBufferPtr->IsAllocated() && mBufferPtr->IsLocked());
  mBufferPtr->Unlock();
}

void LmRealImage::CopyPixelRect(uint16_t inChannelBitDepth, uint16_t inNumChannels,
                                uint32_t inSrcRowBytes, uint32_t inDstRowBytes,
                                const LmRect& inSrcRect, const LmRect& inDstRect,
                                const uint8_t* inSrcData, uint8_t* outDstData) {
  LmAssert(inChannelBitDepth == 1 || inChannelBitDepth == 8 || inChannelBitDepth == 16);
  LmAssert(inNumChannels != 0);
  LmAssert(inSrcRowBytes && inDstRowBytes);
  LmAssert((inSrcRect.bottom > inSrcRect.top) && (inSrcRect.right > inSrcRect.left));
  LmAssert((inDstRect.bottom > inDstRect.top) && (inDstRect.right > inDstRect.left));
  LmAssert((inSrcRect.bottom - inSrcRect.top) == (inDstRect.bottom - inDstRect.top));
  LmAssert((inSrcRect.right - inSrcRect.left) == (inDstRect.right - inDstRect.left));
  LmAssert(inSrcData && outDstData);
  const uint32_t rows = inSrcRect.bottom - inSrcRect.top;
  const uint32_t columns = inSrcRect.right - inSrcRect.left;
  const uint8_t* src = inSrcData + size_t(inSrcRect.top) * inSrcRowBytes;
  uint8_t* dst = outDstData + size_t(inDstRect.top) * inDstRowBytes;
  if (inChannelBitDepth == 1) {
    const uint32_t count = columns * inNumChannels;
    for (uint32_t row = 0; row < rows; ++row, src += inSrcRowBytes, dst += inDstRowBytes) {
      CopyBits(src, inSrcRect.left * inNumChannels, dst, inDstRect.left * inNumChannels, count);
    }
    return;
  }
  const size_t pixelBytes = size_t(inNumChannels) * (inChannelBitDepth / 8);
  src += inSrcRect.left * pixelBytes;
  dst += inDstRect.left * pixelBytes;
  for (uint32_t row = 0; row < rows; ++row, src += inSrcRowBytes, dst += inDstRowBytes) {
    std::memmove(dst, src, columns * pixelBytes);
  }
}

LmImage* LmRealImage::Clone() const { LmThrow(km_UnimplementedErr); }

void LmRealImage::SetSize(uint32_t inWidth, uint32_t inHeight) {
  LmAssert(mBufferPtr);
  if (inWidth == mWidth && inHeight == mHeight) return;
  LmBaseBuffer* const oldBuffer = mBufferPtr;
  const uint32_t oldWidth = mWidth, oldHeight = mHeight, oldRowBytes = mRowBytes;
  LmBaseBuffer* newBuffer = nullptr;
  try {
    try {
      newBuffer = oldBuffer->NewEmpty();
    } catch (const LmErrorCode& error) {
      if (error.GetCode() != km_UnimplementedErr) throw;
      newBuffer = LmNew<LmBuffer>();
    }
    mWidth = inWidth;
    mHeight = inHeight;
    mBufferPtr = newBuffer;
    AllocateBuffer();
  } catch (const LmErrorCode& error) {
    delete newBuffer;
    mBufferPtr = oldBuffer;
    mWidth = oldWidth;
    mHeight = oldHeight;
    mRowBytes = oldRowBytes;
    LmRethrow(error);
  }
  if (oldBuffer->IsAllocated()) oldBuffer->Deallocate();
  delete oldBuffer;
}

void LmRealImage::GetRGBPixels(const LmRect&, LmPoint, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint8_t*) const {
  LmThrow(km_UnimplementedErr);
}

LmImage* LmRealImage::Crop(const LmRect& inRect) const {
  if (!(inRect.left < inRect.right && inRect.top < inRect.bottom && inRect.right <= mWidth &&
        inRect.bottom <= mHeight)) {
    LmThrow(km_BadParamErr);
  }
  std::unique_ptr<LmRealImage> result(NewOfSameKind(inRect));
  {
    const LmPixelLock src(*this);
    const LmPixelLock dst(*result);
    const LmRect whole = {0, 0, result->mHeight, result->mWidth};
    CopyPixelRect(mChannelDepth, mNumChannels, mRowBytes, result->mRowBytes, inRect, whole,
                  src.Pixels(), dst.Pixels());
  }
  result->CopyFrameInfoFrom(this);
  return result.release();
}

void LmRealImage::Paste(LmPoint inTopLeft, const LmImage* inImage) {
  if (inImage == nullptr) LmThrow(km_NilObjectErr);
  LmAssert(GetImageType() == inImage->GetImageType());
  // A GIF frame has the generic type too, so the kind is checked for real.
  const LmRealImage* source = dynamic_cast<const LmRealImage*>(inImage);
  if (source == nullptr || source->GetNumChannels() != GetNumChannels() ||
      source->GetChannelDepth() != GetChannelDepth()) {
    LmAssertFailed(
        "((LmRealImage *)inImage)->GetNumChannels() == GetNumChannels() && ((LmRealImage "
        "*)inImage)->GetChannelDepth() == GetChannelDepth()",
        __FILE__, __LINE__);
  }
  // Summed in 64 bits so that no position can wrap around.
  if (uint64_t(inTopLeft.h) + source->GetWidth() > GetWidth() ||
      uint64_t(inTopLeft.v) + source->GetHeight() > GetHeight()) {
    LmAssertFailed(
        "(inTopLeft.h + inImage->GetWidth() <= GetWidth()) && (inTopLeft.v + "
        "inImage->GetHeight() <= GetHeight())",
        __FILE__, __LINE__);
  }
  CheckPasteCompatible(inTopLeft, inImage);
  if (source == this || source->mWidth == 0 || source->mHeight == 0) return;
  const LmPixelLock src(*source);
  const LmPixelLock dst(*this);
  const LmRect from = {0, 0, source->mHeight, source->mWidth};
  const LmRect to = {inTopLeft.h, inTopLeft.v, inTopLeft.v + source->mHeight,
                     inTopLeft.h + source->mWidth};
  CopyPixelRect(mChannelDepth, mNumChannels, source->mRowBytes, mRowBytes, from, to, src.Pixels(),
                dst.Pixels());
}

void LmRealImage::CopyPixelsFrom(const LmRealImage& inOther) {
  if (inOther.mWidth != mWidth || inOther.mHeight != mHeight || inOther.mRowBytes != mRowBytes) {
    Erase();
    Paste(LmPoint{0, 0}, &inOther);
    return;
  }
  CheckPasteCompatible(LmPoint{0, 0}, &inOther);
  const LmPixelLock src(inOther);
  const LmPixelLock dst(*this);
  std::memcpy(dst.Pixels(), src.Pixels(), size_t(mRowBytes) * mHeight);
}

void LmRealImage::ResetFields() {
  LmImage::ResetFields();
  mBufferPtr = nullptr;
  mRowBytes = 0;
  mChannelDepth = 0;
  mNumChannels = 0;
}

LmRealImage* LmRealImage::NewOfSameKind(const LmRect& inRect) const {
  return LmNew<LmRealImage>(inRect.right - inRect.left, inRect.bottom - inRect.top, mChannelDepth,
                            mNumChannels, mRowBytesProc, nullptr, mImageType);
}

void LmRealImage::CheckPasteCompatible(LmPoint, const LmImage*) const {}

void LmRealImage::Erase() {
  const LmPixelLock lock(*this);
  std::memset(lock.Pixels(), 0, mBufferPtr->GetSize());
}

void LmRealImage::AllocateBuffer() {
  const uint32_t rowBytes = CalcRowBytes();
  const uint32_t size = LmCheckedSize(rowBytes, mHeight);
  mRowBytes = rowBytes;
  if (mBufferPtr == nullptr) mBufferPtr = LmNew<LmBuffer>();
  if (mBufferPtr->IsAllocated()) {
    if (mBufferPtr->GetSize() == size) return;
    mBufferPtr->Deallocate();
  }
  mBufferPtr->Allocate(size);
}

void LmRealImage::FreeBuffer() {
  if (mBufferPtr == nullptr || !mBufferPtr->IsAllocated()) return;
  // Outstanding locks die with the storage.
  while (mBufferPtr->IsLocked()) mBufferPtr->Unlock();
  mBufferPtr->Deallocate();
}

uint32_t LmRealImage::CalcRowBytes() const {
  return mRowBytesProc(this, mChannelDepth, mNumChannels, mWidth, mHeight);
}
