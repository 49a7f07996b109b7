// The pixels of an image held locked for a scope: LockPixels when the lock is
// made, UnlockPixels when it ends, on every way out.
#pragma once

#include <cstdint>

#include "lmrealimage.h"

class LmPixelLock {
 public:
  explicit LmPixelLock(const LmRealImage& inImage)
      : mImage(inImage), mPixels(inImage.LockPixels()) {}
  ~LmPixelLock() { mImage.UnlockPixels(); }
  LmPixelLock(const LmPixelLock&) = delete;
  LmPixelLock& operator=(const LmPixelLock&) = delete;

  // The address of the first byte of the top row, valid while the lock lasts.
  uint8_t* Pixels() const { return mPixels; }

 private:
  const LmRealImage& mImage;
  uint8_t* const mPixels;
};
