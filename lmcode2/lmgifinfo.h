// The GIF descriptions of a file and of one frame: what the GIF stream holds
// besides the pixels, as read and as written by LmGIFFile.
#pragma once

#include <cstdint>

#include "lmcolortable.h"
#include "lmimage.h"
#include "lmimagefile.h"
#include "lmlist.h"

// The number of bits of a colour table size field for inColorCount colours:
// 1 for 1 or 2 colours, 2 for 3 to 4, ... 8 for 129 to 256. A count of 0 or
// above 256 raises km_BadParamErr. It is also the LZW code size of an image
// with that many colours.
int CodeSizeFor(uint32_t inColorCount);

// The disposal methods of a frame (mDisposal): what becomes of its rectangle
// before the next frame is shown. Values 4 to 7 are undefined.
constexpr uint32_t km_DisposalNone = 0;        // unspecified
constexpr uint32_t km_DisposalKeep = 1;        // do not dispose: the frame stays
constexpr uint32_t km_DisposalBackground = 2;  // restore to background
constexpr uint32_t km_DisposalPrevious = 3;    // restore to what was there before

// The four passes of an interlaced image, in the order its LZW data holds
// them: each pass's first row and row step.
struct LmInterlacePass {
  uint32_t mFirstRow;
  uint32_t mStep;
};
inline constexpr LmInterlacePass km_InterlacePasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// The text of one comment extension: mLength bytes, no terminator.
class LmGIFComment {
 public:
  LmGIFComment();
  LmGIFComment(const LmGIFComment&) = delete;
  LmGIFComment& operator=(const LmGIFComment&) = delete;
  ~LmGIFComment();

  // Frees the old text and keeps a copy of inLength bytes. On a memory error
  // the comment is unchanged.
  void SetText(const uint8_t* inText, uint32_t inLength);
  // A new text of the summed length: the old bytes, then inLength bytes of
  // inText. On a memory error the comment is unchanged.
  void AppendText(const uint8_t* inText, uint32_t inLength);
  // A new copy, owned by the caller.
  LmGIFComment* Clone() const;

  uint32_t mLength;
  uint8_t* mTextPtr;  // null when mLength is 0
};

// Everything of a GIF file that is not per frame.
class LmGIFGlobalInfo : public LmImgFmtGlobalInfo {
 public:
  LmGIFGlobalInfo();
  ~LmGIFGlobalInfo() override;

  // "GIF".
  void GetFormatName(char* outName, uint32_t inNameSize) const override;
  LmImgFmtGlobalInfo* Clone() const override;
  // Every field; the colour table and the comments are copied deeply (the
  // old comments are freed first).
  void CopyFrom(const LmGIFGlobalInfo& inOther);

  // The comments in file order; the info owns them.
  int32_t GetCommentCount() const { return mComments.GetCount(); }
  LmGIFComment* GetComment(int32_t inIndex) const {
    return static_cast<LmGIFComment*>(mComments.GetItem(inIndex));
  }
  // Takes ownership of inComment and appends it. When the list cannot grow,
  // the comment is deleted and km_MemoryErr raised.
  void AppendComment(LmGIFComment* inComment);
  void DeleteComments();

  uint32_t mIs89a;           // 0 writes "87a", anything else "89a"
  uint8_t mHasColorTable;    // a global colour table is present
  uint8_t mColorResolution;  // 1 to 8, from the screen descriptor
  uint16_t mColorTableSize;  // entry count as read (2 to 256), or 0
  LmColorTable mColorTable;  // its own entry count is what is written
  uint8_t mSortFlag;         // sort flag of the screen descriptor
  uint8_t mBackgroundIndex;  // background colour index
  uint8_t mHasLoop;          // the looping application extension is present
  uint16_t mLoopCount;       // 0 means for ever
  uint8_t mAspectRatio;      // pixel aspect ratio byte, raw
  LmList mComments;          // of owned LmGIFComment
};

// One frame's image descriptor and graphic control extension.
class LmGIFFrameInfo : public LmImgFmtFrameInfo {
 public:
  LmGIFFrameInfo();
  ~LmGIFFrameInfo() override;

  // "GIF".
  void GetFormatName(char* outName, uint32_t inNameSize) const override;
  LmImgFmtFrameInfo* Clone() const override;
  // Every field; the colour table is copied.
  void CopyFrom(const LmGIFFrameInfo& inOther);

  uint16_t mLeft;  // position on the logical screen
  uint16_t mTop;
  uint16_t mWidth;  // image size
  uint16_t mHeight;
  uint8_t mHasColorTable;    // a local colour table is present
  LmColorTable mColorTable;  // the local colour table
  uint8_t mSortFlag;
  uint8_t mInterlaced;  // rows are stored in interlaced order
  uint8_t mCodeSize;    // LZW minimum code size as read or as last written
  uint8_t mHasControl;  // a graphic control extension precedes the image
  uint16_t mDelay;      // hundredths of a second
  uint8_t mUserInput;
  uint32_t mDisposal;  // 0 to 7
  uint8_t mTransparent;
  uint8_t mTransparentIndex;
};
