// The threads of a run that optimises several files at once: each takes the
// oldest task given to it. They also serve the engine as its task runner, for
// work inside one file that splits into pieces (a run of one file at a time
// has them for that alone). Pieces go ahead of the files waiting. A thread is
// started only when a task finds no idle one, so a run that cannot use them
// all (one small file) does not pay for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "twtaskrunner.h"

class MizerWorkers : public TwTaskRunner {
 public:
  // Set when a thread takes the task; after Withdraw it stays false for good.
  using Started = std::shared_ptr<std::atomic<bool>>;

  // Up to inThreads threads, or as many as the system allows.
  explicit MizerWorkers(uint32_t inThreads);
  // Withdraws what has not started and waits for the rest.
  ~MizerWorkers() override;
  MizerWorkers(const MizerWorkers&) = delete;
  MizerWorkers& operator=(const MizerWorkers&) = delete;

  // Queues inTask behind the tasks given before it. Without any thread (the
  // system allowed none), it runs at once on the calling thread.
  Started Give(std::function<void()> inTask);
  // Drops every task that has not started.
  void Withdraw();

  void RunAll(uint32_t inCount, const std::function<void(uint32_t)>& inTask) override;

  // The threads started so far.
  uint32_t GetThreadCount();

 private:
  struct Task {
    std::function<void()> mRun;
    Started mStarted;
  };
  struct Pieces;

  void Work();
  // Queues inTask ahead of every task waiting.
  void GiveFirst(std::function<void()> inTask);
  // With mMutex held: a thread more when every one is busy and the limit
  // allows it; false when there is none at all (the system allowed none).
  bool StartThreadIfNeeded();

  std::mutex mMutex;
  std::condition_variable mReady;
  std::deque<Task> mTasks;
  bool mClosing = false;
  uint32_t mLimit;
  uint32_t mIdle = 0;  // threads waiting for a task
  std::vector<std::thread> mThreads;
};
