// The worker threads of a run: tasks start oldest first, those not started
// can be withdrawn, and as the engine's task runner they run every piece of a
// job once, with the calling thread taking pieces too, so that pieces may
// split again without the threads waiting for each other for ever.
#include "mizerworkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "error_code_of.h"
#include "lmerrorcode.h"

namespace {

TEST(MizerWorkers, TasksStartOldestFirst) {
  std::vector<int> order;
  std::mutex orderMutex;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> last;
  MizerWorkers workers(1);
  // The first task holds the one thread until the others are queued.
  const MizerWorkers::Started first = workers.Give([released] { released.wait(); });
  std::vector<MizerWorkers::Started> started;
  for (int i = 1; i <= 3; ++i) {
    started.push_back(workers.Give([&, i] {
      const std::lock_guard<std::mutex> lock(orderMutex);
      order.push_back(i);
    }));
  }
  workers.Give([&] { last.set_value(); });
  while (!*first) std::this_thread::yield();
  for (const MizerWorkers::Started& flag : started) EXPECT_FALSE(*flag);
  release.set_value();
  last.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (const MizerWorkers::Started& flag : started) EXPECT_TRUE(*flag);
}

TEST(MizerWorkers, WithdrawnTasksNeverStart) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  MizerWorkers::Started first;
  MizerWorkers::Started queued;
  {
    MizerWorkers workers(1);
    first = workers.Give([released] { released.wait(); });
    while (!*first) std::this_thread::yield();
    queued = workers.Give([&] { ++ran; });
    workers.Withdraw();
    release.set_value();
  }
  EXPECT_FALSE(*queued);
  EXPECT_EQ(ran, 0);
}

TEST(MizerWorkers, WithoutThreadsTasksRunOnTheCallingThread) {
  // What a run gets when the system allows no thread at all.
  MizerWorkers workers(0);
  std::thread::id ranOn;
  const MizerWorkers::Started started = workers.Give([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_TRUE(*started);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  uint32_t pieces = 0;
  workers.RunAll(5, [&](uint32_t) { ++pieces; });
  EXPECT_EQ(pieces, 5u);
}

TEST(MizerWorkers, ThreadsStartOnlyWhenEveryThreadIsBusy) {
  // A run of one small file pays for no thread it cannot use: none is made
  // before a task, one piece runs on the caller, and tasks held at once get
  // one thread each up to the limit.
  for (const uint32_t held : {1u, 3u, 5u}) {
    SCOPED_TRACE(testing::Message() << held << " tasks held");
    MizerWorkers workers(3);
    EXPECT_EQ(workers.GetThreadCount(), 0u);
    workers.RunAll(1, [](uint32_t) {});
    EXPECT_EQ(workers.GetThreadCount(), 0u);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<MizerWorkers::Started> started;
    std::vector<std::future<void>> ended;
    for (uint32_t i = 0; i < held; ++i) {
      auto task = std::make_shared<std::packaged_task<void()>>([released] { released.wait(); });
      ended.push_back(task->get_future());
      started.push_back(workers.Give([task] { (*task)(); }));
    }
    const uint32_t running = std::min(held, 3u);
    for (uint32_t i = 0; i < running; ++i) {
      while (!*started[i]) std::this_thread::yield();
    }
    EXPECT_EQ(workers.GetThreadCount(), running);
    release.set_value();
    for (std::future<void>& end : ended) end.wait();
    EXPECT_EQ(workers.GetThreadCount(), running);
  }
}

TEST(MizerWorkers, RunAllRunsEveryPieceOnceOnSeveralThreads) {
  const struct {
    uint32_t mThreads;
    uint32_t mPieces;
  } cases[] = {{1, 1}, {1, 50}, {4, 3}, {4, 1000}, {8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mThreads << " threads, " << c.mPieces << " pieces");
    MizerWorkers workers(c.mThreads);
    std::vector<std::atomic<int>> runs(c.mPieces);
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    workers.RunAll(c.mPieces, [&](uint32_t inPiece) {
      ++runs[inPiece];
      const std::lock_guard<std::mutex> lock(threadsMutex);
      threads.insert(std::this_thread::get_id());
    });
    for (uint32_t i = 0; i < c.mPieces; ++i) EXPECT_EQ(runs[i], 1) << "piece " << i;
    EXPECT_LE(threads.size(), size_t(c.mThreads) + 1);
  }
}

TEST(MizerWorkers, IdleThreadsTakePiecesBesideTheCaller) {
  // Two pieces that each wait for the other to begin: they end only when
  // two threads run them at once.
  MizerWorkers workers(1);
  std::mutex mutex;
  std::condition_variable changed;
  int begun = 0;
  bool together = true;
  workers.RunAll(2, [&](uint32_t) {
    std::unique_lock<std::mutex> lock(mutex);
    ++begun;
    changed.notify_all();
    together &= changed.wait_for(lock, std::chrono::seconds(30), [&] { return begun == 2; });
  });
  EXPECT_TRUE(together);
}

TEST(MizerWorkers, PiecesMaySplitAgainWhileEveryThreadIsBusy) {
  // Every thread runs a task whose pieces split into pieces of their own:
  // the callers take their own pieces, so nothing waits for ever.
  MizerWorkers workers(2);
  std::atomic<int> leaves{0};
  std::vector<std::promise<void>> done(2);
  for (std::promise<void>& promise : done) {
    workers.Give([&] {
      workers.RunAll(3, [&](uint32_t) { workers.RunAll(4, [&](uint32_t) { ++leaves; }); });
      promise.set_value();
    });
  }
  for (std::promise<void>& promise : done) promise.get_future().wait();
  EXPECT_EQ(leaves, 2 * 3 * 4);
}

TEST(MizerWorkers, TheFirstErrorOfAPieceIsRaisedOnceAllHaveEnded) {
  MizerWorkers workers(3);
  constexpr uint32_t kPieces = 100000;  // 5 s of work on four threads
  std::atomic<int> running{0};
  std::atomic<uint32_t> begun{0};
  int runningWhenRaised = -1;
  const int32_t code = CodeOf([&] {
    try {
      workers.RunAll(kPieces, [&](uint32_t inPiece) {
        ++begun;
        if (inPiece == 5) LmThrow(km_DiskFullErr);
        ++running;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
      });
    } catch (const LmErrorCode&) {
      runningWhenRaised = running;
      throw;
    }
  });
  EXPECT_EQ(code, km_DiskFullErr);
  EXPECT_EQ(runningWhenRaised, 0);
  EXPECT_LT(begun, kPieces);  // the pieces not begun were skipped
}

// As a loop over the pieces in order would: a piece that raises later than
// a higher-numbered one still decides the error, with or without threads.
TEST(MizerWorkers, TheErrorOfTheLowestNumberedPieceIsRaised) {
  for (const uint32_t threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    MizerWorkers workers(threads);
    // Piece 1 raises once piece 2 has, where they run side by side (on the
    // calling thread alone, piece 1 comes first and does not wait).
    std::atomic<bool> secondRaised{false};
    const int32_t code = CodeOf([&] {
      workers.RunAll(4, [&](uint32_t inPiece) {
        if (inPiece == 1) {
          for (int look = 0; threads > 0 && look < 1000 && !secondRaised; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          LmThrow(km_DiskFullErr);
        }
        if (inPiece == 2) {
          secondRaised = true;
          LmThrow(km_BadFormatErr);
        }
      });
    });
    EXPECT_EQ(code, km_DiskFullErr);
  }
}

}  // namespace
