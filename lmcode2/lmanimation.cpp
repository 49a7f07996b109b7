#include "lmanimation.h"

#include <algorithm>
#include <memory>

#include "lmerrorcode.h"
#include "lmimage.h"
#include "lmimagefile.h"

LmAnimationElement::~LmAnimationElement() = default;

LmImage* LmAnimationElement::ReplaceFrame(LmImage* inFrame) {
  if (inFrame == nullptr || mFrame == nullptr) LmThrow(km_NilObjectErr);
  LmImage* old = mFrame;
  mFrame = inFrame;
  return old;
}

LmAnimation::LmAnimation() : mWidth(0), mHeight(0), mGlobalInfoPtr(nullptr) {}

LmAnimation::~LmAnimation() {
  // Every element holds a frame: InsertFrame and ReplaceFrame accept no other.
  for (LmListNode* node = GetHead(); node != nullptr; node = node->mNext) {
    auto* element = static_cast<LmAnimationElement*>(node->mItem);
    delete element->GetFrame();
    delete element;
  }
  RemoveAll();
  delete mGlobalInfoPtr;
}

LmAnimationElement* LmAnimation::FindElement(int32_t inIndex) const {
  if (inIndex < 0 || inIndex >= GetCount()) return nullptr;
  return static_cast<LmAnimationElement*>(GetItem(inIndex));
}

LmAnimationElement* LmAnimation::GetElementWithFrame(int32_t inIndex) const {
  LmAnimationElement* element = FindElement(inIndex);
  if (element == nullptr || element->GetFrame() == nullptr) LmThrow(km_NilObjectErr);
  return element;
}

LmImage* LmAnimation::GetFrame(int32_t inIndex) const {
  return GetElementWithFrame(inIndex)->GetFrame();
}

LmImage* LmAnimation::UnlinkFrame(int32_t inIndex) {
  LmAnimationElement* element = GetElementWithFrame(inIndex);
  LmImage* frame = element->GetFrame();
  RemoveAt(inIndex);
  delete element;
  return frame;
}

void LmAnimation::DeleteFrame(int32_t inIndex) { delete UnlinkFrame(inIndex); }

LmImage* LmAnimation::RemoveFrame(int32_t inIndex) { return UnlinkFrame(inIndex); }

LmImage* LmAnimation::ReplaceFrame(int32_t inIndex, LmImage* inFrame) {
  LmAssert(inIndex < GetCount());
  LmAnimationElement* element = FindElement(inIndex);
  if (element == nullptr) LmThrow(km_NilObjectErr);
  return element->ReplaceFrame(inFrame);
}

int32_t LmAnimation::GetSelectedRunEnd() const {
  int32_t index = 0;
  LmListNode* node = GetHead();
  auto selected = [](LmListNode* n) {
    return static_cast<LmAnimationElement*>(n->mItem)->GetSelected() != 0;
  };
  for (; node != nullptr && !selected(node); node = node->mNext) ++index;
  for (; node != nullptr && selected(node); node = node->mNext) ++index;
  return index;
}

void LmAnimation::InsertFrame(int32_t inIndex, LmImage* inFrame, uint8_t inSelected) {
  if (inFrame == nullptr) LmThrow(km_NilObjectErr);
  LmAssert(inIndex >= 0 && inIndex <= GetCount());
  std::unique_ptr<LmAnimationElement> element(NewElement(inFrame));
  if (element == nullptr) LmThrow(km_MemoryErr);
  element->SetSelected(inSelected != 0 ? 1 : 0);
  if (inIndex == 0 && GetHead() != nullptr) {
    // The list links only after a node: put the old first element after
    // the head node and let the head node carry the new one.
    LmListNode* head = GetHead();
    InsertAfter(head, head->mItem);
    head->mItem = element.release();
  } else if (inIndex == 0) {
    Append(element.get());
    element.release();
  } else {
    InsertAfter(GetNode(inIndex - 1), element.get());
    element.release();
  }
}

void LmAnimation::AppendFrame(LmImage* inFrame, uint8_t inSelected) {
  InsertFrame(GetCount(), inFrame, inSelected);
}

void LmAnimation::ReadFrom(LmImageFile* inFile) {
  SetSize(inFile->GetScreenWidth(), inFile->GetScreenHeight());
  inFile->SeekFrame(0);
  const int32_t count = inFile->GetNumberOfFrames();
  for (int32_t i = 0; i < count; ++i) ReadFrameAt(inFile, GetCount());
  SetGlobalInfo(inFile->GetGlobalInfo());
}

void LmAnimation::ReadFrameAt(LmImageFile* inFile, int32_t inIndex) {
  std::unique_ptr<LmImage> image(inFile->ReadNextImage());
  InsertFrame(inIndex, image.get(), 0);
  image.release();
}

void LmAnimation::AppendFrameFrom(LmImageFile* inFile) { ReadFrameAt(inFile, GetCount()); }

void LmAnimation::WriteTo(LmImageFile* inFile) {
  inFile->SetScreenSize(int32_t(mWidth), int32_t(mHeight));
  inFile->SetGlobalInfo(mGlobalInfoPtr != nullptr ? mGlobalInfoPtr->Clone() : nullptr);
  const int32_t count = GetCount();
  inFile->SetNumberOfFrames(count);
  for (int32_t i = 0; i < count; ++i) WriteFrameTo(inFile, i);
}

void LmAnimation::WriteFrameTo(LmImageFile* inFile, int32_t inIndex) {
  inFile->WriteImageWithNewInfo(GetFrame(inIndex));
}

LmImgFmtGlobalInfo* LmAnimation::GetGlobalInfo() const { return mGlobalInfoPtr; }

void LmAnimation::SetGlobalInfo(LmImgFmtGlobalInfo* inInfo) {
  if (inInfo == mGlobalInfoPtr) return;
  delete mGlobalInfoPtr;
  mGlobalInfoPtr = inInfo;
}

LmImgFmtGlobalInfo* LmAnimation::DetachGlobalInfo() {
  LmImgFmtGlobalInfo* info = mGlobalInfoPtr;
  mGlobalInfoPtr = nullptr;
  return info;
}

LmImgFmtGlobalInfo* LmAnimation::ReplaceGlobalInfo(LmImgFmtGlobalInfo* inInfo) {
  LmImgFmtGlobalInfo* old = DetachGlobalInfo();
  mGlobalInfoPtr = inInfo;
  return old;
}

uint32_t LmAnimation::GetWidth() const { return mWidth; }

uint32_t LmAnimation::GetHeight() const { return mHeight; }

void LmAnimation::SetSize(uint32_t inWidth, uint32_t inHeight) {
  mWidth = inWidth;
  mHeight = inHeight;
}

void LmAnimation::GetMaxFrameSize(uint32_t* outWidth, uint32_t* outHeight) const {
  const int32_t max = GetCount();
  LmAssert(max > 0);
  *outWidth = 0;
  *outHeight = 0;
  for (LmListNode* node = GetHead(); node != nullptr; node = node->mNext) {
    const LmImage* frame = static_cast<LmAnimationElement*>(node->mItem)->GetFrame();
    *outWidth = std::max(*outWidth, frame->GetWidth());
    *outHeight = std::max(*outHeight, frame->GetHeight());
  }
}

LmImage* LmAnimation::FrameIterator::operator*() const {
  return static_cast<const LmAnimationElement*>(mNode->mItem)->GetFrame();
}

LmAnimationElement* LmAnimation::NewElement(LmImage* inFrame) const {
  return LmNew<LmAnimationElement>(inFrame);
}
