#include "lmimagefile.h"

#include <memory>

#include "lmerrorcode.h"
#include "lmimage.h"

LmImgFmtGlobalInfo::~LmImgFmtGlobalInfo() = default;

LmImageFile::LmImageFile()
    : mNumberOfFrames(0),
      mScreenWidth(0),
      mScreenHeight(0),
      mHaveStarted(0),
      mCurrentFrameIndex(0),
      mInfoRead(0),
      mGlobalInfoPtr(nullptr) {}

LmImageFile::LmImageFile(const LmFileLocator& inLocator) : LmImageFile() { CopyFrom(inLocator); }

LmImageFile::~LmImageFile() { delete mGlobalInfoPtr; }

void LmImageFile::Open(uint16_t inPerm, bool inOwnsFile, int inFileDesc) {
  // An image file is opened either for reading or for writing.
  // clang-format off
  LmAssert(!( (inPerm & km_ReadPerm) && (inPerm & km_WritePerm) ));
  // clang-format on
  if ((inPerm & km_WritePerm) == 0) {
    mNumberOfFrames = 0;
    mHaveStarted = 0;
    mCurrentFrameIndex = 0;
    mInfoRead = 0;
    delete mGlobalInfoPtr;
    mGlobalInfoPtr = nullptr;
  }
  LmFile::Open(inPerm, inOwnsFile, inFileDesc);
  if (inPerm & km_WritePerm) {
    if (mGlobalInfoPtr == nullptr) mGlobalInfoPtr = NewGlobalInfo();
    return;
  }
  LmAssert(IsOpen() && (mFilePerm & km_ReadPerm));
  if (!mHaveStarted) {
    ReadGlobalInfo();
    ScanFrames();
    mHaveStarted = 1;
    SeekFrame(0);
  }
}

void LmImageFile::Close() {
  try {
    LmFile::Close();
  } catch (const LmErrorCode& error) {
    // A write error found on closing still closes the file, and the
    // image-file state goes with it.
    if (!IsOpen()) ResetState();
    LmRethrow(error);
  }
  ResetState();
}

void LmImageFile::ResetState() {
  delete mGlobalInfoPtr;
  mGlobalInfoPtr = nullptr;
  mNumberOfFrames = 0;
  mHaveStarted = 0;
  mCurrentFrameIndex = 0;
  mInfoRead = 0;
  ReleaseFrameLocs();
}

LmImage* LmImageFile::ReadNextImage() {
  delete ReadFrameInfo();
  std::unique_ptr<LmImage> image(ReadFrameImage());
  if (mCurrentFrameIndex + 1 < mNumberOfFrames) SeekFrame(mCurrentFrameIndex + 1);
  return image.release();
}

void LmImageFile::BeginImage() {
  LmAssert(IsOpen() && (mFilePerm & km_WritePerm));
  LmAssert(mCurrentFrameIndex < mNumberOfFrames);
  if (!mHaveStarted) {
    WriteGlobalInfo();
    mHaveStarted = 1;
  }
}

void LmImageFile::EndImage() {
  ++mCurrentFrameIndex;
  if (mCurrentFrameIndex == mNumberOfFrames) WriteTrailer();
}

void LmImageFile::WriteImage(LmImage* inImage, LmImgFmtFrameInfo* inFrameInfo) {
  BeginImage();
  WriteFrame(inImage, inFrameInfo);
  EndImage();
}

void LmImageFile::WriteEncodedImage(const uint8_t* inBytes, int32_t inCount) {
  BeginImage();
  Write(inBytes, inCount);
  EndImage();
}

void LmImageFile::WriteImageWithNewInfo(LmImage* inImage) {
  const std::unique_ptr<LmImgFmtFrameInfo> info(NewFrameInfo(inImage));
  if (info == nullptr) LmThrow(km_MemoryErr);
  WriteImage(inImage, info.get());
}

void LmImageFile::ReleaseFrameLocs() {}

void LmImageFile::SetNumberOfFrames(int32_t inCount) {
  LmAssert((!IsOpen()) || (mFilePerm & km_WritePerm));
  mNumberOfFrames = inCount;
}

void LmImageFile::SetScreenSize(int32_t inWidth, int32_t inHeight) {
  LmAssert((!IsOpen()) || (mFilePerm & km_WritePerm));
  mScreenWidth = inWidth;
  mScreenHeight = inHeight;
}

LmImgFmtGlobalInfo* LmImageFile::GetGlobalInfo() {
  LmAssert(mGlobalInfoPtr);
  return mGlobalInfoPtr->Clone();
}

void LmImageFile::SetGlobalInfo(LmImgFmtGlobalInfo* inInfo) {
  if (inInfo == mGlobalInfoPtr) return;
  delete mGlobalInfoPtr;
  mGlobalInfoPtr = inInfo;
}
