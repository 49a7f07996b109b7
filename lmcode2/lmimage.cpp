#include "lmimage.h"

#include "lmerrorcode.h"

LmImgFmtFrameInfo::~LmImgFmtFrameInfo() = default;

LmImage::LmImage(uint32_t inWidth, uint32_t inHeight, int32_t inImageType)
    : mImageType(inImageType), mWidth(inWidth), mHeight(inHeight), mFormatInfoPtr(nullptr) {}

LmImage::~LmImage() { delete mFormatInfoPtr; }

void LmImage::SetSize(uint32_t inWidth, uint32_t inHeight) {
  mWidth = inWidth;
  mHeight = inHeight;
}

uint32_t LmImage::GetWidth() const { return mWidth; }

uint32_t LmImage::GetHeight() const { return mHeight; }

LmImgFmtFrameInfo* LmImage::GetFrameInfo() const { return mFormatInfoPtr; }

LmImgFmtFrameInfo* LmImage::SetFrameInfo(LmImgFmtFrameInfo* inFormatInfo) {
  if (inFormatInfo != mFormatInfoPtr) {
    delete mFormatInfoPtr;
    mFormatInfoPtr = inFormatInfo;
  }
  return inFormatInfo;
}

void LmImage::CopyFrameInfoFrom(const LmImage* inImage) {
  if (inImage == nullptr) LmThrow(km_NilObjectErr);
  const LmImgFmtFrameInfo* source = inImage->GetFrameInfo();
  SetFrameInfo(source != nullptr ? source->Clone() : nullptr);
}

LmImgFmtFrameInfo* LmImage::DetachFrameInfo() {
  LmImgFmtFrameInfo* detached = mFormatInfoPtr;
  mFormatInfoPtr = nullptr;
  return detached;
}

LmImgFmtFrameInfo* LmImage::ReplaceFrameInfo(LmImgFmtFrameInfo* inFormatInfo) {
  LmImgFmtFrameInfo* detached = DetachFrameInfo();
  SetFrameInfo(inFormatInfo);
  return detached;
}

void LmImage::ResetFields() {
  mWidth = 0;
  mHeight = 0;
  mFormatInfoPtr = nullptr;
}
