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
  // Positional access walks from the head; the list keeps no count.
  int32_t GetCount() const;
  LmListNode* GetNode(int32_t inIndex) const;
  void* GetItem(int32_t inIndex) const;
  void RemoveAt(int32_t inIndex);
  LmListNode* Append(void* inItem);
  LmListNode* InsertAfter(LmListNode* inElement, void* inItem);

  LmListNode* GetHead() const { return mHead; }
  LmListNode* GetTail() const { return mTail; }

 private:
  void Unlink(LmListNode* inNode);

  LmListNode* mHead;
  LmListNode* mTail;
};
