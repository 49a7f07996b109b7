// Loading a GIF file into an animation, within a limit of decoded pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lmanimation.h"
#include "lmerrorcode.h"
#include "twcontext.h"
#include "twpixelhold.h"
#include "twresult.h"

// The most decoded pixels the context lets one file have.
uint64_t MaxPixelsOf(const TwContext& inContext);

// What loading a file gives: the animation, or why there is none (kUnreadable
// with the reader's error code, kTooLarge with the pixels, or kOutOfMemory).
struct Loaded {
  std::unique_ptr<LmAnimation> mAnimation;
  TwOutcome mOutcome = TwOutcome::kUnreadable;
  int32_t mError = km_BadFormatErr;  // a file without an image
  int32_t mSubError = 0;
  uint64_t mPixels = 0;  // for kTooLarge
  uint64_t mMaxPixels = 0;

  // Gives a result the outcome of a failed load.
  void Into(TwResult* ioResult) const {
    ioResult->mOutcome = mOutcome;
    ioResult->mError = mError;
    ioResult->mSubError = mSubError;
    ioResult->mPixels = mPixels;
    ioResult->mMaxPixels = mMaxPixels;
  }
};

// The GIF at inPath, or in the file open on inFileDesc when that is not 0, as
// a new animation, when decoding it needs at most inMaxPixels pixels. Before
// any frame is decoded, those pixels are taken through ioHold (when present),
// which raises km_UserCancelErr for a run that is ending; no other error
// leaves here. inBytes, when given, are the file's bytes, from which the
// frames are decoded side by side on inRunner's threads.
Loaded LoadGIF(const char* inPath, int inFileDesc, uint64_t inMaxPixels, PixelHold* ioHold,
               const std::vector<uint8_t>* inBytes, TwTaskRunner* inRunner);
