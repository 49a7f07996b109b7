#include "lmlist.h"

#include "lmerrorcode.h"

LmList::LmList() : mHead(nullptr), mTail(nullptr) {}

LmList::~LmList() { RemoveAll(); }

void LmList::RemoveAll() {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) Unlink(mHead);
}

int32_t LmList::GetCount() const {
  int32_t count = 0;
  for (LmListNode* node = mHead; node != nullptr; node = node->mNext) ++count;
  return count;
}

LmListNode* LmList::GetNode(int32_t inIndex) const {
  LmListNode* temp = mHead;
  for (int32_t i = 0; i < inIndex; ++i) {
    LmAssert(temp);
    temp = temp->mNext;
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
}
