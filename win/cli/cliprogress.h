// The progress line of a run on a terminal: which file of how many found,
// the bytes saved so far, the rate and the time left, redrawn in place at
// most a few times a second.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The GIF files that folders walked hold, counted on a thread of its own
// ahead of the run: how many so far, and whether the count is complete.
struct CliCount {
  std::atomic<uint32_t> mFound{0};
  std::atomic<bool> mComplete{false};
};

struct CliProgressState {
  uint32_t mFile = 0;      // the file in progress, counted from 1
  uint32_t mDone = 0;      // files done
  uint32_t mFound = 0;     // files found so far
  bool mCounting = false;  // folders are still being counted: more may be found
  uint64_t mSaved = 0;     // bytes saved so far
  double mSeconds = 0;     // since the run started
  std::string mName;       // the file in progress, as it is shown
};

// The line, without a line end: "file 12 of 340 [###...] 1.2 MB saved,
// 3.4 files/s, 1m 40s left  NAME"; while folders are being counted the count
// ends in "+" and no time left is told, nor a rate before a file is done.
std::string CliProgressLine(const CliProgressState& inState);

// When the line is drawn again: at once the first time, then once
// kCliProgressInterval has passed since it was drawn last.
inline constexpr std::chrono::milliseconds kCliProgressInterval(250);
class CliProgressPacer {
 public:
  using Clock = std::chrono::steady_clock;
  // Whether a line is due at inNow; a line that is due counts as drawn.
  bool Due(Clock::time_point inNow);

 private:
  std::optional<Clock::time_point> mLast;
};
