// Exact frame differencing: the frames of an animation rebuilt so that, shown
// one after another, they give exactly the screens a browser shows for the
// original, each frame painting as little as it can. Per frame it chooses
// the rectangle, the disposal (keep, restore to background or restore to
// previous, whichever the next frame's transparent pixels allow and costs
// least, looking one frame ahead) and which unchanged pixels are painted
// again or left transparent, measuring each choice by its LZW encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "lmgifinfo.h"
#include "twscreencomposer.h"

// One frame of the plan: its rectangle on the screen and its pixels in
// screen form, kTwClearPixel where the frame leaves what lies beneath.
struct TwExactFrame {
  uint16_t mLeft = 0;
  uint16_t mTop = 0;
  uint16_t mWidth = 1;
  uint16_t mHeight = 1;
  uint32_t mDisposal = km_DisposalKeep;
  uint16_t mDelay = 0;
  // The frame declares a transparent index, also when none of its pixels
  // needs it (a readers' convention: a cleared area, or the screen outside
  // the first frame, is then transparent for them too).
  bool mTransparent = false;
  std::vector<TwScreenPixel> mPixels;
};

// The plan for the screens ioComposer shows, all of them. Empty when a frame
// would need more than 256 pixel values, its transparent one included.
std::vector<TwExactFrame> PlanExactFrames(TwScreenComposer& ioComposer);
