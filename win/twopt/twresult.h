// What became of one file that the optimiser was given.
#pragma once

#include <cstdint>
#include <string>

#include "twquality.h"

enum class TwOutcome {
  kSmaller,     // written smaller
  kUnchanged,   // no strategy made it smaller: left as it is
  kUnreadable,  // not a usable GIF (missing, not a GIF, damaged, empty): left as it is
  kFailed,      // saving or the backup raised an error (set by the batch driver)
  kChanged,     // another program changed or replaced it while it was optimised: left as it is
  kBusy,        // another program that takes the file's lock kept working on it, or holds it
                // open so that it cannot be read or written: left as it is
  kRefused,     // replacing it would lose what it is (mReason says what): left as it is
  kAlreadyOptimised,  // the record says Trimwise wrote these bytes: left as it is (set by the
                      // batch driver)
  kTooLarge,          // decoding it would need more pixels than allowed: left as it is
  kOutOfMemory,       // memory ran out while it was optimised: left as it is
};

// The strategy whose result a file was written with.
enum class TwStrategy { kNone, kFull, kRepack, kLossless };

struct TwResult {
  TwOutcome mOutcome = TwOutcome::kUnchanged;
  uint32_t mSize = 0;   // the file's size afterwards
  int32_t mError = 0;   // for kUnreadable and kFailed: the error code behind it, or 0
  std::string mReason;  // for kRefused: why, as in "the file has 2 hard links"
  // The sizes the full and the repack strategy measured, 0 for one that did
  // not get that far, and the one kept. A lossless run measures its one
  // strategy as mFullSize.
  uint32_t mFullSize = 0;
  uint32_t mRepackSize = 0;
  TwStrategy mKept = TwStrategy::kNone;
  uint64_t mPixels = 0;     // for kTooLarge: the decoded pixels the file needs
  uint64_t mMaxPixels = 0;  // for kTooLarge: the limit they exceed
  int32_t mSubError = 0;    // for kUnreadable: the sub-code behind mError (the reader's), or 0
  TwQuality mQuality{};     // what the file was optimised with
};
