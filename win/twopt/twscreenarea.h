// A byte for every screen position that some frame of an animation covers,
// as the passes that follow what frames leave on the screen need. Only the
// union of the frame rectangles is held, and its bytes are zeroed pages that
// the system supplies when they are first written: a huge screen with small
// frames costs what the frames cover, not what the screen declares.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lmimage.h"

class LmAnimation;

class TwScreenArea {
 public:
  // All bytes 0. Every frame of the animation must lie inside its screen.
  explicit TwScreenArea(const LmAnimation& inAnimation);

  // The byte of screen position (inLeft, inTop), which a frame covers; the
  // bytes to its right on the same screen row follow it.
  uint8_t* At(uint32_t inLeft, uint32_t inTop) {
    return mBytes.get() + size_t(inTop - mArea.top) * mWidth + (inLeft - mArea.left);
  }
  const uint8_t* At(uint32_t inLeft, uint32_t inTop) const {
    return mBytes.get() + size_t(inTop - mArea.top) * mWidth + (inLeft - mArea.left);
  }

  // The bytes of a rectangle (screen coordinates, inside a frame), row by
  // row, and putting them back: how a frame that restores the screen to its
  // previous state undoes what it painted, at the cost of its own area.
  std::vector<uint8_t> Save(const LmRect& inRect) const;
  void Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved);

 private:
  struct Free {
    void operator()(uint8_t* inBytes) const { std::free(inBytes); }
  };

  LmRect mArea;  // the union of the frame rectangles
  uint32_t mWidth;
  std::unique_ptr<uint8_t[], Free> mBytes;
};
