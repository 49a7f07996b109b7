#include "lmgifinfo.h"

#include <cstring>
#include <memory>
#include <new>

#include "lmerrorcode.h"

namespace {

void CopyFormatName(char* outName, uint32_t inNameSize) {
  static const char kName[] = "GIF";
  if (inNameSize == 0) return;
  const uint32_t length = inNameSize - 1 < sizeof(kName) - 1 ? inNameSize - 1 : sizeof(kName) - 1;
  std::memcpy(outName, kName, length);
  outName[length] = '\0';
}

uint8_t* NewBytes(uint32_t inLength) {
  uint8_t* bytes = new (std::nothrow) uint8_t[inLength];
  if (bytes == nullptr) LmThrow(km_MemoryErr);
  return bytes;
}

}  // namespace

int CodeSizeFor(uint32_t inColorCount) {
  if (inColorCount == 0 || inColorCount > 256) LmThrow(km_BadParamErr);
  int bits = 1;
  while ((1u << bits) < inColorCount) ++bits;
  return bits;
}

LmGIFComment::LmGIFComment() : mLength(0), mTextPtr(nullptr) {}

LmGIFComment::~LmGIFComment() { delete[] mTextPtr; }

void LmGIFComment::SetText(const uint8_t* inText, uint32_t inLength) {
  // The new text is made before the old one is freed: inText may be it.
  uint8_t* text = nullptr;
  if (inLength != 0) {
    text = NewBytes(inLength);
    std::memcpy(text, inText, inLength);
  }
  delete[] mTextPtr;
  mTextPtr = text;
  mLength = inLength;
}

void LmGIFComment::AppendText(const uint8_t* inText, uint32_t inLength) {
  if (inLength == 0) return;
  if (mLength + inLength < mLength) LmThrow(km_MemoryErr);
  uint8_t* text = NewBytes(mLength + inLength);
  if (mLength != 0) std::memcpy(text, mTextPtr, mLength);
  std::memcpy(text + mLength, inText, inLength);
  delete[] mTextPtr;
  mTextPtr = text;
  mLength += inLength;
}

LmGIFComment* LmGIFComment::Clone() const {
  std::unique_ptr<LmGIFComment> copy(LmNew<LmGIFComment>());
  copy->SetText(mTextPtr, mLength);
  return copy.release();
}

LmGIFGlobalInfo::LmGIFGlobalInfo()
    : mIs89a(1),
      mHasColorTable(0),
      mColorResolution(8),
      mColorTableSize(0),
      mSortFlag(0),
      mBackgroundIndex(0),
      mHasLoop(1),
      mLoopCount(0),
      mAspectRatio(0) {}

LmGIFGlobalInfo::~LmGIFGlobalInfo() { DeleteComments(); }

void LmGIFGlobalInfo::GetFormatName(char* outName, uint32_t inNameSize) const {
  CopyFormatName(outName, inNameSize);
}

LmImgFmtGlobalInfo* LmGIFGlobalInfo::Clone() const {
  std::unique_ptr<LmGIFGlobalInfo> copy(LmNew<LmGIFGlobalInfo>());
  copy->CopyFrom(*this);
  return copy.release();
}

void LmGIFGlobalInfo::CopyFrom(const LmGIFGlobalInfo& inOther) {
  if (&inOther == this) return;
  mIs89a = inOther.mIs89a;
  mHasColorTable = inOther.mHasColorTable;
  mColorResolution = inOther.mColorResolution;
  mColorTableSize = inOther.mColorTableSize;
  mSortFlag = inOther.mSortFlag;
  mBackgroundIndex = inOther.mBackgroundIndex;
  mHasLoop = inOther.mHasLoop;
  mLoopCount = inOther.mLoopCount;
  mAspectRatio = inOther.mAspectRatio;
  DeleteComments();
  mColorTable.CopyFrom(inOther.mColorTable);
  for (LmListNode* node = inOther.mComments.GetHead(); node != nullptr; node = node->mNext) {
    AppendComment(static_cast<const LmGIFComment*>(node->mItem)->Clone());
  }
}

void LmGIFGlobalInfo::AppendComment(LmGIFComment* inComment) {
  LmAssert(inComment);
  std::unique_ptr<LmGIFComment> owned(inComment);
  mComments.Append(inComment);
  owned.release();
}

void LmGIFGlobalInfo::DeleteComments() {
  for (LmListNode* node = mComments.GetHead(); node != nullptr; node = node->mNext) {
    delete static_cast<LmGIFComment*>(node->mItem);
  }
  mComments.RemoveAll();
}

LmGIFFrameInfo::LmGIFFrameInfo()
    : mLeft(0),
      mTop(0),
      mWidth(0),
      mHeight(0),
      mHasColorTable(1),
      mSortFlag(0),
      mInterlaced(0),
      mCodeSize(8),
      mHasControl(1),
      mDelay(0),
      mUserInput(0),
      mDisposal(0),
      mTransparent(0),
      mTransparentIndex(0) {}

LmGIFFrameInfo::~LmGIFFrameInfo() = default;

void LmGIFFrameInfo::GetFormatName(char* outName, uint32_t inNameSize) const {
  CopyFormatName(outName, inNameSize);
}

LmImgFmtFrameInfo* LmGIFFrameInfo::Clone() const {
  std::unique_ptr<LmGIFFrameInfo> copy(LmNew<LmGIFFrameInfo>());
  copy->CopyFrom(*this);
  return copy.release();
}

void LmGIFFrameInfo::CopyFrom(const LmGIFFrameInfo& inOther) {
  if (&inOther == this) return;
  mLeft = inOther.mLeft;
  mTop = inOther.mTop;
  mWidth = inOther.mWidth;
  mHeight = inOther.mHeight;
  mHasColorTable = inOther.mHasColorTable;
  mSortFlag = inOther.mSortFlag;
  mInterlaced = inOther.mInterlaced;
  mCodeSize = inOther.mCodeSize;
  mHasControl = inOther.mHasControl;
  mDelay = inOther.mDelay;
  mUserInput = inOther.mUserInput;
  mDisposal = inOther.mDisposal;
  mTransparent = inOther.mTransparent;
  mTransparentIndex = inOther.mTransparentIndex;
  mColorTable.CopyFrom(inOther.mColorTable);
}
