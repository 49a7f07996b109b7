// Typed access to the parts of an animation that the optimiser edits: its
// frames are GIF frames, their records and its global info GIF ones. A part
// that is missing or of another kind raises km_NilObjectErr.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lmanimation.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "twtaskrunner.h"

inline LmGIFFrame* AsGIFFrame(LmImage* inFrame) {
  auto* frame = dynamic_cast<LmGIFFrame*>(inFrame);
  if (frame == nullptr || frame->GetImage() == nullptr || frame->GetMask() == nullptr) {
    LmThrow(km_NilObjectErr);
  }
  return frame;
}

inline LmGIFFrame* GIFFrameAt(const LmAnimation* inAnimation, int32_t inIndex) {
  return AsGIFFrame(inAnimation->GetFrame(inIndex));
}

// The frames in order, following the list: for (LmGIFFrame* frame :
// GIFFrames(animation)). Each is checked as GIFFrameAt checks it when the
// loop reaches it.
class GIFFrames {
 public:
  explicit GIFFrames(const LmAnimation* inAnimation) : mFrames(inAnimation->Frames()) {}

  class Iterator {
   public:
    explicit Iterator(LmAnimation::FrameIterator inAt) : mAt(inAt) {}
    LmGIFFrame* operator*() const { return AsGIFFrame(*mAt); }
    Iterator& operator++() {
      ++mAt;
      return *this;
    }
    bool operator==(const Iterator& inOther) const = default;

   private:
    LmAnimation::FrameIterator mAt;
  };
  Iterator begin() const { return Iterator(mFrames.begin()); }
  Iterator end() const { return Iterator(mFrames.end()); }

 private:
  LmAnimation::FrameRange mFrames;
};

// inTask(frame, its position) for every frame, checked as GIFFrames checks
// them, the frames side by side on inRunner's threads (all on the calling
// thread, in order, without a runner). Each piece touches its own frame
// only: the list of frames is read before any begins.
inline void ForEachGIFFrame(TwTaskRunner* inRunner, const LmAnimation* inAnimation,
                            const std::function<void(LmGIFFrame*, uint32_t)>& inTask) {
  std::vector<LmGIFFrame*> frames;
  for (LmGIFFrame* frame : GIFFrames(inAnimation)) frames.push_back(frame);
  TwRunAll(inRunner, uint32_t(frames.size()), [&](uint32_t inIndex) { inTask(frames[inIndex], inIndex); });
}

// The GIF record of a frame or of an indexed image.
inline LmGIFFrameInfo& GIFInfoOf(const LmImage* inImage) {
  auto* info = dynamic_cast<LmGIFFrameInfo*>(inImage->GetFrameInfo());
  if (info == nullptr) LmThrow(km_NilObjectErr);
  return *info;
}

inline LmGIFGlobalInfo& GIFGlobalOf(const LmAnimation* inAnimation) {
  auto* info = dynamic_cast<LmGIFGlobalInfo*>(inAnimation->GetGlobalInfo());
  if (info == nullptr) LmThrow(km_NilObjectErr);
  return *info;
}
