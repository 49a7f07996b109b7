// What one optimisation holds of the pixel budget its context shares.
#pragma once

#include <cstdint>

#include "twpixelbudget.h"

// The pixels of one optimisation held in the budget its context shares with
// the optimisations beside it, from its first load to its end.
class PixelHold {
 public:
  explicit PixelHold(TwPixelBudget* inBudget) : mBudget(inBudget) {}
  ~PixelHold() {
    if (mHeld) mBudget->Give(mPixels);
  }
  PixelHold(const PixelHold&) = delete;
  PixelHold& operator=(const PixelHold&) = delete;

  // Waits for inPixels, the first time only: later loads of the same
  // optimisation come after the first one's animation is gone.
  void Take(uint64_t inPixels, uint64_t inLimit) {
    if (mBudget == nullptr || mHeld) return;
    mBudget->Take(inPixels, inLimit);
    mPixels = inPixels;
    mHeld = true;
  }

 private:
  TwPixelBudget* const mBudget;
  uint64_t mPixels = 0;
  bool mHeld = false;
};
