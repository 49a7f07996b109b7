// Typed access to the parts of an animation that the optimiser edits: its
// frames are GIF frames, their records and its global info GIF ones. A part
// that is missing or of another kind raises km_NilObjectErr.
#pragma once

#include <cstdint>

#include "lmanimation.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"

inline LmGIFFrame* GIFFrameAt(const LmAnimation* inAnimation, int32_t inIndex) {
  auto* frame = dynamic_cast<LmGIFFrame*>(inAnimation->GetFrame(inIndex));
  if (frame == nullptr || frame->GetImage() == nullptr || frame->GetMask() == nullptr) {
    LmThrow(km_NilObjectErr);
  }
  return frame;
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
