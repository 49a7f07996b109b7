#include "lmlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The list beside a vector of the same items: count, ends, both links of
// every node, and every position asked for in orders that start the walk from
// each of its places (the head, the tail, the position reached last), the
// first ones around inFirst, where the last change was made.
void ExpectSame(const LmList& inList, const std::vector<void*>& inItems, int32_t inFirst) {
  const int32_t count = static_cast<int32_t>(inItems.size());
  ASSERT_EQ(inList.GetCount(), count);
  EXPECT_EQ(inList.GetHead() == nullptr, count == 0);
  EXPECT_EQ(inList.GetTail() == nullptr, count == 0);
  const LmListNode* previous = nullptr;
  int32_t linked = 0;
  for (const LmListNode* node = inList.GetHead(); node != nullptr; node = node->mNext) {
    ASSERT_LT(linked, count);
    EXPECT_EQ(node->mPrev, previous);
    EXPECT_EQ(node->mItem, inItems[size_t(linked)]);
    previous = node;
    ++linked;
  }
  EXPECT_EQ(linked, count);
  EXPECT_EQ(inList.GetTail(), previous);
  std::vector<int32_t> order;
  for (const int32_t near : {inFirst, inFirst, inFirst + 1, inFirst - 1}) {
    if (near >= 0 && near < count) order.push_back(near);
  }
  for (int32_t i = 0; i < count; ++i) order.insert(order.end(), {i, i});  // next and same
  for (int32_t i = count; i-- > 0;) order.push_back(i);                   // previous
  for (int32_t i = 0; i < count; ++i) order.push_back(i % 2 == 0 ? i / 2 : count - 1 - i / 2);
  for (const int32_t index : order) {
    ASSERT_EQ(inList.GetItem(index), inItems[size_t(index)]) << "position " << index;
  }
  EXPECT_EQ(inList.GetNode(count), nullptr);
}

// One change made to the list and to the vector alike, at a position.
struct Change {
  enum Kind { kAppend, kInsertAfter, kRemoveAt, kRemoveAll } kind;
  int32_t at;
};
Change Append() { return {Change::kAppend, 0}; }
Change InsertAfter(int32_t inAt) { return {Change::kInsertAfter, inAt}; }
Change RemoveAt(int32_t inAt) { return {Change::kRemoveAt, inAt}; }
Change RemoveAll() { return {Change::kRemoveAll, 0}; }

TEST(LmList, PositionsAndCountAfterEveryKindOfChange) {
  int items[64];
  int next = 0;
  const std::vector<std::pair<std::string, std::vector<Change>>> cases = {
      {"appends", {Append(), Append(), Append()}},
      {"insertions after the head, the middle and the tail",
       {Append(), InsertAfter(0), InsertAfter(0), InsertAfter(1), InsertAfter(3), Append()}},
      {"removals of the head, the middle and the tail",
       {Append(), Append(), Append(), Append(), Append(), RemoveAt(2), RemoveAt(0), RemoveAt(2),
        RemoveAt(1), RemoveAt(0)}},
      {"everything removed, then filled again",
       {Append(), Append(), RemoveAll(), Append(), InsertAfter(0), RemoveAt(1), Append()}},
      {"changes between reads in the middle of a long list",
       {Append(), Append(), Append(), Append(), Append(), Append(), Append(), Append(),
        InsertAfter(4), RemoveAt(4), RemoveAt(4), InsertAfter(3), RemoveAt(7), InsertAfter(6)}},
  };
  for (const auto& [name, changes] : cases) {
    SCOPED_TRACE(name);
    LmList list;
    std::vector<void*> model;
    for (const Change& change : changes) {
      SCOPED_TRACE(testing::Message() << "change " << int(change.kind) << " at " << change.at);
      switch (change.kind) {
        case Change::kAppend:
          list.Append(&items[next]);
          model.push_back(&items[next++]);
          break;
        case Change::kInsertAfter: {
          // The position reached last is the one the insertion moves on.
          LmListNode* after = list.GetNode(change.at);
          if (change.at + 1 < list.GetCount()) list.GetNode(change.at + 1);
          list.InsertAfter(after, &items[next]);
          model.insert(model.begin() + change.at + 1, &items[next++]);
          break;
        }
        case Change::kRemoveAt:
          // The position reached last is the node removed.
          list.GetNode(change.at);
          list.RemoveAt(change.at);
          model.erase(model.begin() + change.at);
          break;
        case Change::kRemoveAll:
          list.RemoveAll();
          model.clear();
          break;
      }
      ExpectSame(list, model, change.at + 1);
    }
  }
}

TEST(LmListDeathTest, PositionBeyondTheEndAsserts) {
  LmList list;
  int a = 1;
  list.Append(&a);
  EXPECT_DEATH(list.GetNode(3), "Assertion failed: temp");
}

}  // namespace
