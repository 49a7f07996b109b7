#include "twpixelbudget.h"

#include "lmerrorcode.h"

void TwPixelBudget::Take(uint64_t inPixels, uint64_t inLimit) {
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [&] {
    return mClosed || mHeld == 0 || (mHeld <= inLimit && inPixels <= inLimit - mHeld);
  });
  if (mClosed) LmThrow(km_UserCancelErr);
  mHeld += inPixels;
}

void TwPixelBudget::Give(uint64_t inPixels) {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mHeld -= inPixels;
  }
  mChanged.notify_all();
}

uint64_t TwPixelBudget::GetHeld() {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mHeld;
}

void TwPixelBudget::Close() {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mClosed = true;
  }
  mChanged.notify_all();
}
