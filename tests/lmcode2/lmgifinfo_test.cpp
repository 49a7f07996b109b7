/*
 * Tests the records that describe a GIF: how many bits a colour count needs, how a comment manages
 * its text buffer, and which defaults the global and frame records start with. The copy tests
 * share one pattern: fill a record, clone it, change the original, then check that the clone still
 * holds the old values. A buffer shared between the two would show up as a changed clone.
 */
#include "lmgifinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lmerrorcode.h"

namespace {

// The length bounds the string, so the text needs no terminating zero.
std::string TextOf(const LmGIFComment& inComment) {
  return std::string(reinterpret_cast<const char*>(inComment.mTextPtr), inComment.mLength);
}

// The caller receives a heap object. The tests pass it straight to AppendComment, and the info
// deletes it from then on.
LmGIFComment* NewComment(const std::string& inText) {
  auto* comment = new LmGIFComment;
  comment->SetText(reinterpret_cast<const uint8_t*>(inText.data()),
                   static_cast<uint32_t>(inText.size()));
  return comment;
}

TEST(CodeSizeFor, BitsOfAColorCount) {
  // The expected value is the smallest bit count whose range covers the colours: 4 colours fit in
  // 2 bits, 5 need 3. A single colour still takes 1 bit, not 0.
  const struct {
    uint32_t mCount;
    int mBits;
  } cases[] = {{1, 1},  {2, 1},  {3, 2},  {4, 2},  {5, 3},  {8, 3},   {9, 4},   {16, 4},
               {17, 5}, {32, 5}, {33, 6}, {64, 6}, {65, 7}, {128, 7}, {129, 8}, {256, 8}};
  for (const auto& c : cases) EXPECT_EQ(CodeSizeFor(c.mCount), c.mBits) << c.mCount;
  // 0 lies just below the accepted range and 257 just above it. Both must throw rather than return
  // a clamped size.
  for (uint32_t count : {0u, 257u, 100000u}) {
    try {
      CodeSizeFor(count);
      ADD_FAILURE() << count << " colours have a size field";
    } catch (const LmErrorCode& error) {
      EXPECT_EQ(error.GetCode(), km_BadParamErr);
    }
  }
}

TEST(LmGIFComment, SetAndAppendBuildTheText) {
  LmGIFComment comment;
  EXPECT_EQ(comment.mTextPtr, nullptr);
  const uint8_t hello[] = {'H', 'e', 'l', 'l', 'o'};
  comment.AppendText(hello, 5);
  comment.AppendText(hello, 2);
  EXPECT_EQ(TextOf(comment), "HelloHe");
  comment.SetText(hello + 1, 3);
  EXPECT_EQ(TextOf(comment), "ell");
  // The source points into the comment's own buffer, "ell" from its second letter. SetText
  // therefore has to copy the new text before it releases the old buffer.
  comment.SetText(comment.mTextPtr + 1, 2);
  EXPECT_EQ(TextOf(comment), "ll");
  // Zero length drops the buffer altogether, so an empty comment has a null pointer.
  comment.SetText(hello, 0);
  EXPECT_EQ(comment.mLength, 0u);
  EXPECT_EQ(comment.mTextPtr, nullptr);
}

TEST(LmGIFGlobalInfo, DefaultsAndName) {
  LmGIFGlobalInfo info;
  EXPECT_EQ(info.mIs89a, 1u);
  EXPECT_EQ(info.mColorResolution, 8);
  EXPECT_EQ(info.mHasLoop, 1);
  EXPECT_EQ(info.mHasColorTable, 0);
  char name[8] = "xxxxxxx";
  info.GetFormatName(name, sizeof name);
  EXPECT_STREQ(name, "GIF");
  // The size includes the terminator: 3 bytes hold "GI" and a zero.
  info.GetFormatName(name, 3);
  EXPECT_STREQ(name, "GI");
}

TEST(LmGIFGlobalInfo, CloneIsDeepAndCopyFromReplacesComments) {
  LmGIFGlobalInfo info;
  // The values differ from the defaults checked in the test above, so a field that Clone forgets
  // cannot pass by accident.
  info.mIs89a = 0;
  info.mHasColorTable = 1;
  info.mColorResolution = 5;
  info.mColorTableSize = 2;
  info.mColorTable.SetSize(2);
  info.mColorTable.SetColor(1, 10, 20, 30);
  info.mSortFlag = 1;
  info.mBackgroundIndex = 1;
  info.mHasLoop = 0;
  info.mLoopCount = 7;
  info.mAspectRatio = 49;
  info.AppendComment(NewComment("first"));
  // An empty comment must survive copying as an entry of its own, although it has no text buffer.
  info.AppendComment(NewComment(""));

  std::unique_ptr<LmGIFGlobalInfo> copy(static_cast<LmGIFGlobalInfo*>(info.Clone()));
  info.GetComment(0)->SetText(reinterpret_cast<const uint8_t*>("x"), 1);
  info.mColorTable.SetColor(1, 0, 0, 0);
  EXPECT_EQ(copy->mIs89a, 0u);
  EXPECT_EQ(copy->mHasColorTable, 1);
  EXPECT_EQ(copy->mColorResolution, 5);
  EXPECT_EQ(copy->mColorTableSize, 2);
  EXPECT_EQ(copy->mColorTable.GetColor(1), (LmRGBColor{10, 20, 30}));
  EXPECT_EQ(copy->mSortFlag, 1);
  EXPECT_EQ(copy->mBackgroundIndex, 1);
  EXPECT_EQ(copy->mHasLoop, 0);
  EXPECT_EQ(copy->mLoopCount, 7);
  EXPECT_EQ(copy->mAspectRatio, 49);
  ASSERT_EQ(copy->GetCommentCount(), 2);
  EXPECT_EQ(TextOf(*copy->GetComment(0)), "first");
  EXPECT_EQ(copy->GetComment(1)->mLength, 0u);

  // The copy's own comments are freed (the leak check sees it) and replaced.
  copy->CopyFrom(info);
  // Two, not four: CopyFrom replaces the old list instead of appending to it.
  ASSERT_EQ(copy->GetCommentCount(), 2);
  EXPECT_EQ(TextOf(*copy->GetComment(0)), "x");
}

TEST(LmGIFFrameInfo, DefaultsAndDeepClone) {
  LmGIFFrameInfo info;
  EXPECT_EQ(info.mHasColorTable, 1);
  EXPECT_EQ(info.mCodeSize, 8);
  EXPECT_EQ(info.mHasControl, 1);
  EXPECT_EQ(info.mDisposal, 0u);
  info.mLeft = 1;
  info.mTop = 2;
  info.mWidth = 3;
  info.mHeight = 4;
  info.mSortFlag = 1;
  info.mInterlaced = 1;
  info.mCodeSize = 3;
  info.mDelay = 500;
  info.mUserInput = 1;
  info.mDisposal = 3;
  info.mTransparent = 1;
  info.mTransparentIndex = 9;
  info.mColorTable.SetSize(3);
  info.mColorTable.SetColor(2, 1, 2, 3);
  std::unique_ptr<LmGIFFrameInfo> copy(static_cast<LmGIFFrameInfo*>(info.Clone()));
  // Entry 2 is blackened in the original after cloning; the clone must still give 1, 2, 3.
  info.mColorTable.SetColor(2, 0, 0, 0);
  EXPECT_EQ(copy->mLeft, 1);
  EXPECT_EQ(copy->mTop, 2);
  EXPECT_EQ(copy->mWidth, 3);
  EXPECT_EQ(copy->mHeight, 4);
  EXPECT_EQ(copy->mSortFlag, 1);
  EXPECT_EQ(copy->mInterlaced, 1);
  EXPECT_EQ(copy->mCodeSize, 3);
  EXPECT_EQ(copy->mDelay, 500);
  EXPECT_EQ(copy->mUserInput, 1);
  EXPECT_EQ(copy->mDisposal, 3u);
  EXPECT_EQ(copy->mTransparent, 1);
  EXPECT_EQ(copy->mTransparentIndex, 9);
  ASSERT_EQ(copy->mColorTable.GetSize(), 3u);
  EXPECT_EQ(copy->mColorTable.GetColor(2), (LmRGBColor{1, 2, 3}));
}

}  // namespace
