/*
 * Formats the progress line from a snapshot of the run and decides when it may be drawn again. The
 * text depends on the given state alone; only the pacer keeps something between calls, the time of
 * the last drawing.
 */
#include "cliprogress.h"

#include <algorithm>
#include <cmath>

#include "cliwords.h"
#include "mizertext.h"

namespace {

constexpr uint32_t kBarWidth = 20;

std::string Duration(double inSeconds) {
  // Rounded before it is split into units, so 59.6 seconds become "1m 00s" and not "60s".
  const uint64_t seconds = uint64_t(std::llround(std::max(inSeconds, 0.0)));
  if (seconds < 60) return MizerFormat("%us", unsigned(seconds));
  if (seconds < 3600) {
    return MizerFormat("%um %02us", unsigned(seconds / 60), unsigned(seconds % 60));
  }
  return MizerFormat("%lluh %02um", static_cast<unsigned long long>(seconds / 3600),
                     unsigned(seconds / 60 % 60));
}

}  // namespace

std::string CliProgressLine(const CliProgressState& inState) {
  // The count may lag behind the run: with 3 found and file 5 in progress, the line says "5 of 5".
  const uint32_t found = std::max(inState.mFound, inState.mFile);
  const uint32_t filled =
      found == 0 ? kBarWidth
                 : std::min(kBarWidth, uint32_t(uint64_t(kBarWidth) * inState.mDone / found));
  std::string line = MizerFormat("file %u of %u%s [%s%s] %s saved", inState.mFile, found,
                                 inState.mCounting ? "+" : "", std::string(filled, '#').c_str(),
                                 std::string(kBarWidth - filled, '.').c_str(),
                                 CliHumanSize(inState.mSaved).c_str());
  if (inState.mDone > 0 && inState.mSeconds > 0) {
    const double rate = double(inState.mDone) / inState.mSeconds;
    line += MizerFormat(rate >= 10  ? ", %.0f files/s"
                        : rate >= 1 ? ", %.1f files/s"
                                    : ", %.2g files/s",
                        rate);
    if (!inState.mCounting) {
      // With 100 of 340 files done in 50 seconds the rate is 2, and the 240 left give "2m 00s
      // left".
      line += ", " + Duration(double(found - std::min(found, inState.mDone)) / rate) + " left";
    }
  }
  return line + "  " + inState.mName;
}

bool CliProgressPacer::Due(Clock::time_point inNow) {
  if (mLast && inNow - *mLast < kCliProgressInterval) return false;
  mLast = inNow;
  return true;
}
