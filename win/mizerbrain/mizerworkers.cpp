#include "mizerworkers.h"

#include <new>
#include <system_error>

#include "lmerrorcode.h"

MizerWorkers::MizerWorkers(uint32_t inThreads) : mLimit(inThreads) {}

MizerWorkers::~MizerWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mTasks.clear();
    mClosing = true;
  }
  mReady.notify_all();
  for (std::thread& thread : mThreads) thread.join();
}

bool MizerWorkers::StartThreadIfNeeded() {
  if (!mClosing && mIdle < mTasks.size() + 1 && mThreads.size() < mLimit) {
    try {
      mThreads.emplace_back([this] { Work(); });
      ++mIdle;  // counted from its start, so that the next task does not start another
    } catch (const std::system_error&) {
      // No memory or no more threads: the ones started do the work.
      mLimit = uint32_t(mThreads.size());
    }
  }
  return !mThreads.empty();
}

uint32_t MizerWorkers::GetThreadCount() {
  const std::lock_guard<std::mutex> lock(mMutex);
  return uint32_t(mThreads.size());
}

MizerWorkers::Started MizerWorkers::Give(std::function<void()> inTask) {
  Started started = std::make_shared<std::atomic<bool>>(false);
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (StartThreadIfNeeded()) {
      mTasks.push_back({std::move(inTask), started});
      inTask = nullptr;
    }
  }
  if (inTask) {
    started->store(true);
    inTask();
    return started;
  }
  mReady.notify_one();
  return started;
}

void MizerWorkers::GiveFirst(std::function<void()> inTask) {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!StartThreadIfNeeded()) return;  // the caller takes every piece itself
    mTasks.push_front({std::move(inTask), std::make_shared<std::atomic<bool>>(false)});
  }
  mReady.notify_one();
}

void MizerWorkers::Withdraw() {
  const std::lock_guard<std::mutex> lock(mMutex);
  mTasks.clear();
}

void MizerWorkers::Work() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mReady.wait(lock, [this] { return mClosing || !mTasks.empty(); });
    if (mTasks.empty()) return;
    Task task = std::move(mTasks.front());
    mTasks.pop_front();
    task.mStarted->store(true);
    --mIdle;
    lock.unlock();
    task.mRun();
    task = {};
    lock.lock();
    ++mIdle;
  }
}

// The pieces of one RunAll: taken one at a time by whichever thread asks
// next, the caller among them.
struct MizerWorkers::Pieces {
  const std::function<void(uint32_t)>& mTask;
  const uint32_t mCount;
  std::mutex mMutex;
  std::condition_variable mDone;
  uint32_t mNext = 0;                   // the next piece to begin
  uint32_t mRunning = 0;                // pieces begun and not ended
  std::unique_ptr<LmErrorCode> mError;  // of the lowest-numbered piece that raised
  uint32_t mErrorPiece = 0;

  Pieces(const std::function<void(uint32_t)>& inTask, uint32_t inCount)
      : mTask(inTask), mCount(inCount) {}

  // Runs pieces until none is left to begin.
  void Take() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (mNext < mCount) {
      const uint32_t piece = mNext++;
      ++mRunning;
      lock.unlock();
      std::unique_ptr<LmErrorCode> error;
      try {
        mTask(piece);
      } catch (const LmErrorCode& raised) {
        error = std::make_unique<LmErrorCode>(raised);
      } catch (const std::bad_alloc&) {
        error = std::make_unique<LmErrorCode>(km_MemoryErr, __FILE__, __LINE__);
      }
      lock.lock();
      --mRunning;
      if (error) {
        if (!mError || piece < mErrorPiece) {
          mError = std::move(error);
          mErrorPiece = piece;
        }
        mNext = mCount;  // the pieces not begun are skipped
      }
    }
    if (mRunning == 0) mDone.notify_all();
  }
};

void MizerWorkers::RunAll(uint32_t inCount, const std::function<void(uint32_t)>& inTask) {
  if (inCount == 0) return;
  const auto pieces = std::make_shared<Pieces>(inTask, inCount);
  // Idle threads join in; a helper that starts after the last piece has
  // begun finds nothing to do. The helpers never outlive the call's pieces:
  // they touch inTask only for a piece they begin.
  size_t limit;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    limit = mLimit;
  }
  const size_t helpers = std::min<size_t>(limit, inCount - 1);
  for (size_t i = 0; i < helpers; ++i) GiveFirst([pieces] { pieces->Take(); });
  pieces->Take();
  std::unique_lock<std::mutex> lock(pieces->mMutex);
  pieces->mDone.wait(lock, [&] { return pieces->mRunning == 0; });
  if (pieces->mError) throw *pieces->mError;
}
