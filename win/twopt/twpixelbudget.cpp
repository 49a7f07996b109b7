/*
 * Keeps the pixel count under one mutex; its single condition variable signals returned pixels,
 * closing and, for WaitForWaiting, a new waiter.
 */
#include "twpixelbudget.h"

#include <chrono>

#include "lmerrorcode.h"

void TwPixelBudget::Take(uint64_t inPixels, uint64_t inLimit) {
  std::unique_lock<std::mutex> lock(mMutex);
  // With nothing held, even an oversized request passes. Testing mHeld against inLimit first keeps
  // the unsigned subtraction from wrapping: 100 held under a limit of 80 means waiting.
  const auto fits = [&] {
    return mClosed || mHeld == 0 || (mHeld <= inLimit && inPixels <= inLimit - mHeld);
  };
  if (!fits()) {
    ++mWaiting;
    mChanged.notify_all();
    mChanged.wait(lock, fits);
    --mWaiting;
  }
  if (mClosed) LmThrow(km_UserCancelErr);
  mHeld += inPixels;
}

bool TwPixelBudget::WaitForWaiting(uint32_t inCount, uint32_t inMostMs) {
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait_for(lock, std::chrono::milliseconds(inMostMs),
                    [&] { return mClosed || mWaiting >= inCount; });
  return mWaiting >= inCount;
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
