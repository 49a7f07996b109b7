#include "lmlist.h"

#include <gtest/gtest.h>

namespace {

TEST(LmList, EmptyList) {
  LmList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetNode(0), nullptr);
}

TEST(LmList, AppendLinksBothWays) {
  LmList list;
  int a = 1, b = 2;
  LmListNode* first = list.Append(&a);
  EXPECT_EQ(list.GetHead(), first);
  EXPECT_EQ(list.GetTail(), first);
  LmListNode* second = list.Append(&b);
  EXPECT_EQ(first->mNext, second);
  EXPECT_EQ(second->mPrev, first);
  EXPECT_EQ(list.GetTail(), second);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItem(1), &b);
  EXPECT_EQ(list.GetNode(2), nullptr);
}

TEST(LmList, RemovalKeepsEndsAndItems) {
  LmList list;
  int a = 1, b = 2, c = 3;
  list.Append(&a);
  list.RemoveAt(0);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);

  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  list.RemoveAt(2);  // the tail
  EXPECT_EQ(list.GetTail()->mItem, &b);
  EXPECT_EQ(list.GetTail()->mNext, nullptr);
  EXPECT_EQ(c, 3);  // the item lives on
  list.RemoveAt(0);
  EXPECT_EQ(list.GetHead()->mItem, &b);
  EXPECT_EQ(list.GetHead()->mPrev, nullptr);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(a + b + c, 6);
}

TEST(LmList, InsertAfter) {
  LmList list;
  int a = 1, b = 2, c = 3;
  LmListNode* first = list.Append(&a);
  LmListNode* tail = list.InsertAfter(first, &c);
  EXPECT_EQ(list.GetTail(), tail);
  list.InsertAfter(first, &b);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetItem(0), &a);
  EXPECT_EQ(list.GetItem(1), &b);
  EXPECT_EQ(list.GetItem(2), &c);
  EXPECT_EQ(list.GetNode(1)->mPrev, first);
  EXPECT_EQ(tail->mPrev, list.GetNode(1));
}

TEST(LmListDeathTest, PositionBeyondTheEndAsserts) {
  LmList list;
  int a = 1;
  list.Append(&a);
  EXPECT_DEATH(list.GetNode(3), "Assertion failed: temp");
}

}  // namespace
