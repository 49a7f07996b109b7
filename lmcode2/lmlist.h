// A doubly linked list of untyped item pointers addressed by position. The
// list never owns its items.
#pragma once

#include <cstdint>

struct LmListNode {
  LmListNode* mPrev;
  LmListNode* mNext;
  void* mItem;
};

class LmList {
 public:
  LmList();
  ~LmList();
  LmList(const LmList&) = delete;
  LmList& operator=(const LmList&) = delete;

  void RemoveAll();
  // The list keeps its count.
  int32_t GetCount() const { return mCount; }
  // The node at inIndex (0 to the count; the count gives null). Positional
  // access walks from the nearest of the head, the tail and the position
  // reached last, so asking for the same, the next or the previous position
  // costs one step. Every insertion and removal forgets that position.
  // Because a read moves it, one list is read by one thread at a time.
  LmListNode* GetNode(int32_t inIndex) const;
  void* GetItem(int32_t inIndex) const;
  void RemoveAt(int32_t inIndex);
  LmListNode* Append(void* inItem);
  LmListNode* InsertAfter(LmListNode* inElement, void* inItem);

  LmListNode* GetHead() const { return mHead; }
  LmListNode* GetTail() const { return mTail; }

 private:
  void Unlink(LmListNode* inNode);
  void Forget() const { mReached = nullptr; }

  LmListNode* mHead;
  LmListNode* mTail;
  int32_t mCount;
  // The position reached last, or null.
  mutable LmListNode* mReached;
  mutable int32_t mReachedIndex;
};
