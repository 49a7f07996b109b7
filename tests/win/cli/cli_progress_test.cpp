// The progress line's text and how often it is drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cliprogress.h"

namespace {

// The bar has 20 cells filled by done over found: 2 of 4 fill 10, while 100 of 20000 fill none.
// The time left is the files still to do over the rate: 19900 files at 20 a second are 995
// seconds, or 16m 35s. With nothing done there is no rate and no time. A found count behind the
// current file is raised to it, so 4 done of 5 fill 16 cells.
TEST(CliProgress, TellsFilesFoundBytesSavedRateAndTimeLeft) {
  const struct {
    uint32_t mFile, mDone, mFound;
    bool mCounting;
    uint64_t mSaved;
    double mSeconds;
    const char* mName;
    const char* mLine;
  } cases[] = {
      {1, 0, 3, false, 0, 0.0, "a.gif", "file 1 of 3 [....................] 0 bytes saved  a.gif"},
      {3, 2, 4, false, 1500, 4.0, "x",
       "file 3 of 4 [##########..........] 1.5 kB saved, 0.5 files/s, 4s left  x"},
      // While folders are counted, no time left is told.
      {5, 4, 10, true, 2000000, 2.0, "x",
       "file 5 of 10+ [########............] 2.0 MB saved, 2.0 files/s  x"},
      {101, 100, 20000, false, 0, 5.0, "x",
       "file 101 of 20000 [....................] 0 bytes saved, 20 files/s, 16m 35s left  x"},
      {11, 10, 20, false, 0, 3600.0, "x",
       "file 11 of 20 [##########..........] 0 bytes saved, 0.0028 files/s, 1h 00m left  x"},
      // A count that has not caught up with the run yet.
      {5, 4, 3, true, 0, 1.0, "x",
       "file 5 of 5+ [################....] 0 bytes saved, 4.0 files/s  x"},
      {2, 2, 2, false, 0, 1.0, "x",
       "file 2 of 2 [####################] 0 bytes saved, 2.0 files/s, 0s left  x"},
  };
  for (const auto& c : cases) {
    CliProgressState state;
    state.mFile = c.mFile;
    state.mDone = c.mDone;
    state.mFound = c.mFound;
    state.mCounting = c.mCounting;
    state.mSaved = c.mSaved;
    state.mSeconds = c.mSeconds;
    state.mName = c.mName;
    EXPECT_EQ(CliProgressLine(state), c.mLine);
  }
}

// One pacer takes all the steps in order, as its answer depends on when it last said yes. A
// refused call does not move that moment: 249 is refused and 250 is still due. After the long
// pause, 5100 is measured from 5000, so missed draws are not made up for.
TEST(CliProgress, IsDrawnAtOnceThenAtMostFourTimesASecond) {
  using Clock = CliProgressPacer::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point start = Clock::now();
  CliProgressPacer pacer;
  const struct {
    int mAt;  // milliseconds after the start
    bool mDue;
  } steps[] = {0,
               true,
               {1, false},
               {249, false},
               {250, true},
               {400, false},
               {499, false},
               {500, true},
               {5000, true},
               {5100, false}};
  // The times are handed in rather than waited for, so the test neither sleeps nor depends on the
  // machine's speed.
  for (const auto& step : steps) {
    EXPECT_EQ(pacer.Due(start + milliseconds(step.mAt)), step.mDue) << step.mAt << " ms";
  }
}

}  // namespace
