// The decoded pixels that optimisations running at once on several threads
// hold together. Each takes its file's pixels before decoding it and gives
// them back when it is done, so that together they hold no more than the
// limit one file may have (a file alone always fits).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TwPixelBudget {
 public:
  TwPixelBudget() = default;
  TwPixelBudget(const TwPixelBudget&) = delete;
  TwPixelBudget& operator=(const TwPixelBudget&) = delete;

  // Waits until inPixels (at most inLimit) fit beside what is held within
  // inLimit, or nothing is held, then holds them. Raises km_UserCancelErr,
  // holding nothing, once the budget is closed.
  void Take(uint64_t inPixels, uint64_t inLimit);
  // Gives back what a Take held.
  void Give(uint64_t inPixels);
  // Ends every wait and refuses every later Take: the run is ending.
  void Close();
  // The pixels held now.
  uint64_t GetHeld();
  // Waits at most inMostMs milliseconds until inCount Takes wait for room, or
  // the budget is closed; true when they do.
  bool WaitForWaiting(uint32_t inCount, uint32_t inMostMs);

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  uint64_t mHeld = 0;
  uint32_t mWaiting = 0;  // Takes waiting for room now
  bool mClosed = false;
};
