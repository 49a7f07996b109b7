// Threads that the caller of the engine lends it for work that splits into
// independent pieces (the frames of one file, say). The engine sees only this
// interface; the batch driver's worker threads implement it.
#pragma once

#include <cstdint>
#include <functional>

class TwTaskRunner {
 public:
  virtual ~TwTaskRunner() = default;

  // Runs inTask(0) to inTask(inCount - 1), each once, on the runner's idle
  // threads and on the calling thread, and returns when all are done. The
  // calling thread takes pieces itself instead of waiting for them, so a
  // piece may call RunAll again, also from one of the runner's own threads.
  // Pieces begin in the order of their numbers. When pieces raise an
  // LmErrorCode, the error of the lowest-numbered of them is raised here once
  // every piece begun has ended, as a loop over the pieces in order would
  // raise it; the pieces not begun by then are skipped.
  virtual void RunAll(uint32_t inCount, const std::function<void(uint32_t)>& inTask) = 0;
};

// inRunner's RunAll; without a runner (null), the pieces in order on the
// calling thread, up to the first that raises.
inline void TwRunAll(TwTaskRunner* inRunner, uint32_t inCount,
                     const std::function<void(uint32_t)>& inTask) {
  if (inRunner != nullptr) {
    inRunner->RunAll(inCount, inTask);
    return;
  }
  for (uint32_t i = 0; i < inCount; ++i) inTask(i);
}
