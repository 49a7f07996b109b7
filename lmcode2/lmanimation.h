// The in-memory form of one GIF file while it is optimised: the ordered
// frames, the logical screen size and the file's global info. The animation
// owns every frame in it and its global info.
#pragma once

#include <cstdint>

#include "lmlist.h"

class LmImage;
class LmImageFile;
class LmImgFmtGlobalInfo;

// One frame of an animation and its selection flag. The element does not
// delete its frame; the animation deletes elements and frames separately.
class LmAnimationElement {
 public:
  explicit LmAnimationElement(LmImage* inFrame) : mFrame(inFrame), mSelected(0) {}
  LmAnimationElement(const LmAnimationElement&) = delete;
  LmAnimationElement& operator=(const LmAnimationElement&) = delete;
  ~LmAnimationElement();

  LmImage* GetFrame() const { return mFrame; }
  uint8_t GetSelected() const { return mSelected; }
  void SetSelected(uint8_t inSelected) { mSelected = inSelected; }
  // Takes inFrame and returns the old frame to the caller. Both must be
  // present (km_NilObjectErr).
  LmImage* ReplaceFrame(LmImage* inFrame);

 private:
  LmImage* mFrame;
  uint8_t mSelected;
};

class LmAnimation : private LmList {
 public:
  // Empty, size 0 x 0, no global info.
  LmAnimation();
  LmAnimation(const LmAnimation&) = delete;
  LmAnimation& operator=(const LmAnimation&) = delete;
  // Deletes every frame and the global info.
  ~LmAnimation();

  // The number of frames.
  using LmList::GetCount;

  // The frame at inIndex, lent. A missing element or frame raises
  // km_NilObjectErr.
  LmImage* GetFrame(int32_t inIndex) const;
  // Unlinks the frame at inIndex and deletes it.
  void DeleteFrame(int32_t inIndex);
  // Unlinks the frame at inIndex and returns it to the caller.
  LmImage* RemoveFrame(int32_t inIndex);
  // The animation takes inFrame; the old frame at inIndex goes to the caller.
  LmImage* ReplaceFrame(int32_t inIndex, LmImage* inFrame);
  // The index of the first unselected element after the first selected one,
  // or the frame count when there is none.
  int32_t GetSelectedRunEnd() const;
  // The animation takes inFrame, which ends up at position inIndex. On
  // failure the frame stays the caller's.
  void InsertFrame(int32_t inIndex, LmImage* inFrame, uint8_t inSelected);

  // File operations for a file opened for reading: the screen size, every
  // image of the file in order and a copy of its global info.
  void ReadFrom(LmImageFile* inFile);
  // Reads the file's next image and inserts it at inIndex, unselected.
  void ReadFrameAt(LmImageFile* inFile, int32_t inIndex);
  void AppendFrameFrom(LmImageFile* inFile);
  // For a file opened for writing on which nothing has been written yet:
  // declares the screen size, a clone of the global info and the frame count,
  // then writes every frame in order.
  void WriteTo(LmImageFile* inFile);
  // Writes frame inIndex with a frame info the file makes for it.
  void WriteFrameTo(LmImageFile* inFile, int32_t inIndex);

  // Lent, not a copy.
  LmImgFmtGlobalInfo* GetGlobalInfo() const;
  // Deletes the current global info and takes inInfo.
  void SetGlobalInfo(LmImgFmtGlobalInfo* inInfo);
  // The caller owns the returned info; the animation is left without one.
  LmImgFmtGlobalInfo* DetachGlobalInfo();
  LmImgFmtGlobalInfo* ReplaceGlobalInfo(LmImgFmtGlobalInfo* inInfo);

  uint32_t GetWidth() const;
  uint32_t GetHeight() const;
  void SetSize(uint32_t inWidth, uint32_t inHeight);
  // The largest frame width and the largest frame height; at least one frame.
  void GetMaxFrameSize(uint32_t* outWidth, uint32_t* outHeight) const;
  // A new element holding inFrame, unselected, owned by the caller.
  LmAnimationElement* NewElement(LmImage* inFrame) const;

  // InsertFrame at the end; this is how the loader fills the animation.
  void AppendFrame(LmImage* inFrame, uint8_t inSelected);

  // The frames in order, for loops over all of them that follow the list
  // rather than ask for each position: for (LmImage* frame : animation.Frames())
  // ReplaceFrame during such a loop keeps it valid; inserting or removing
  // frames does not.
  class FrameIterator {
   public:
    explicit FrameIterator(const LmListNode* inNode) : mNode(inNode) {}
    LmImage* operator*() const;
    FrameIterator& operator++() {
      mNode = mNode->mNext;
      return *this;
    }
    bool operator==(const FrameIterator& inOther) const = default;

   private:
    const LmListNode* mNode;
  };
  struct FrameRange {
    FrameIterator mBegin;
    FrameIterator begin() const { return mBegin; }
    FrameIterator end() const { return FrameIterator(nullptr); }
  };
  FrameRange Frames() const { return FrameRange{FrameIterator(GetHead())}; }

 private:
  // The element at inIndex, or null when there is none.
  LmAnimationElement* FindElement(int32_t inIndex) const;
  // The element at inIndex, which must hold a frame (km_NilObjectErr).
  LmAnimationElement* GetElementWithFrame(int32_t inIndex) const;
  // Unlinks the element at inIndex, deletes it and returns its frame.
  LmImage* UnlinkFrame(int32_t inIndex);

  uint32_t mWidth;
  uint32_t mHeight;
  LmImgFmtGlobalInfo* mGlobalInfoPtr;
};
