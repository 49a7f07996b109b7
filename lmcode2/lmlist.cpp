#include "lmlist.h"

#include "lmerrorcode.h"

LmList::LmList() : mHead(nullptr), mTail(nullptr), mCount(0), mReached(nullptr), mReachedIndex(0) {}

LmList::~LmList() { RemoveAll(); }

void LmList::RemoveAll() {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) Unlink(mHead);
}

namespace {

int32_t Distance(int32_t inFrom, int32_t inTo) {
  return inFrom < inTo ? inTo - inFrom : inFrom - inTo;
}

}  // namespace

LmListNode* LmList::GetNode(int32_t inIndex) const {
  LmAssert(inIndex >= 0);
  // The walk starts from the nearest known node; positions at and beyond the
  // count start from the end (the null after the tail).
  LmListNode* temp = nullptr;
  int32_t at = mCount;
  if (inIndex < mCount) {
    temp = mHead;
    at = 0;
    if (Distance(mCount - 1, inIndex) < inIndex) {
      temp = mTail;
      at = mCount - 1;
    }
    if (mReached != nullptr && Distance(mReachedIndex, inIndex) < Distance(at, inIndex)) {
      temp = mReached;
      at = mReachedIndex;
    }
  }
  for (; at < inIndex; ++at) {
    LmAssert(temp);
    temp = temp->mNext;
  }
  for (; at > inIndex; --at) temp = temp->mPrev;
  if (temp != nullptr) {
    mReached = temp;
    mReachedIndex = inIndex;
  }
  return temp;
}

void* LmList::GetItem(int32_t inIndex) const {
  LmListNode* node = GetNode(inIndex);
  LmAssert(node);
  return node->mItem;
}

void LmList::RemoveAt(int32_t inIndex) {
  LmListNode* node = GetNode(inIndex);
  LmAssert(node);
  Unlink(node);
}

LmListNode* LmList::Append(void* inItem) {
  LmListNode* node = LmNew<LmListNode>(LmListNode{mTail, nullptr, inItem});
  if (mTail != nullptr) {
    mTail->mNext = node;
  } else {
    mHead = node;
  }
  mTail = node;
  ++mCount;
  Forget();
  return node;
}

LmListNode* LmList::InsertAfter(LmListNode* inElement, void* inItem) {
  LmAssert(inElement);
  LmListNode* node = LmNew<LmListNode>(LmListNode{inElement, inElement->mNext, inItem});
  if (inElement->mNext != nullptr) {
    inElement->mNext->mPrev = node;
  } else {
    mTail = node;
  }
  inElement->mNext = node;
  ++mCount;
  Forget();
  return node;
}

void LmList::Unlink(LmListNode* inNode) {
  if (inNode->mPrev != nullptr) {
    inNode->mPrev->mNext = inNode->mNext;
  } else {
    mHead = inNode->mNext;
  }
  if (inNode->mNext != nullptr) {
    inNode->mNext->mPrev = inNode->mPrev;
  } else {
    mTail = inNode->mPrev;
  }
  delete inNode;
  --mCount;
  Forget();
}
