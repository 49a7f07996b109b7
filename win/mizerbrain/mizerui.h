// What the batch driver tells the user interface that hosts it, and the
// little it asks of it: the desktop program implements it with its windows,
// the command-line tool for a terminal. The driver tells what happened, in
// its own terms and numbers; each interface says it in its own words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "twresult.h"

// The driver's figures as an event leaves them.
struct MizerTotals {
  uint32_t mFileOldSize = 0;      // the file shown last: its size before
  uint32_t mFileSavedBytes = 0;   // and what it saved
  uint32_t mBatchOldBytes = 0;    // the files made smaller since the driver started: their sizes
  uint32_t mBatchSavedBytes = 0;  // and what they saved
  uint32_t mDateSavedBytes = 0;   // to date: the bytes saved
  uint32_t mDateFiles = 0;        // and the files processed
  // This run: the number of the file shown last, and the GIF files found so
  // far (those shown, those in progress and those queued).
  uint32_t mRunFile = 0;
  uint32_t mRunFound = 0;
};

// How one GIF file (by its name) fared in a run.
struct MizerFileResult {
  const char* mPath;
  // kUnreadable also for a file that is missing or empty and so was not
  // passed to the optimiser (mError 0 when it is empty); kFailed when the
  // optimiser or the backup raised mError.
  TwOutcome mStatus;
  uint32_t mOldSize;
  uint32_t mNewSize;    // for kFailed, the file's size on disk afterwards
  int32_t mError;       // error code, for kUnreadable and kFailed
  int32_t mSubError;    // platform error number behind it, or 0
  const char* mReason;  // for kRefused, why; otherwise null
  // What the optimiser measured, for a file it was given.
  TwResult mMeasured{};
};

// Why a queued path was passed over without being counted.
enum class MizerSkip {
  kNotGIF,         // its name does not end in "GIF"
  kBackup,         // its name ends in "BAK"
  kUntrustedLink,  // a link found in a folder, owned by neither the running user nor the file's
                   // owner
};

// How many files that were not optimised a run's end names.
inline constexpr size_t kMizerRunEndNames = 20;

// What became of the files of a run, told when it ends.
struct MizerRunEnd {
  uint32_t mSmaller = 0;
  uint32_t mUnchanged = 0;
  uint32_t mAlreadyOptimised = 0;
  uint32_t mUnreadable = 0;  // not GIFs that can be read
  uint32_t mLeft = 0;        // changed, busy or refused: left as they were
  uint32_t mFailed = 0;      // saving failed, too large, out of memory
  uint64_t mSavedBytes = 0;  // by the files made smaller
  // The first kMizerRunEndNames files that failed, could not be read or were
  // left alone, in the order of the run; the counts above hold them all.
  std::vector<std::string> mNotOptimised;
  bool mCancelled = false;  // the user ended the run before its last file
};

class MizerUI {
 public:
  enum Icon { kIconNone, kIconError };

  virtual ~MizerUI() = default;

  // What the driver asks of the interface.
  // Handles every pending user-interface event without waiting, then returns.
  // Commands handled here may call back into the driver (Pause, Cancel, new
  // paths, a close request).
  virtual void PumpEvents() = 0;
  // A modal message owned by the main window; returns when it is dismissed.
  virtual void ShowMessage(const char* inCaption, const char* inText, Icon inIcon) = 0;
  // Ends the event loop of the program.
  virtual void EndEventLoop() = 0;

  // What happened; an interface that shows nothing of an event does nothing.
  // The driver starts, with the totals to date.
  virtual void TotalsLoaded(const MizerTotals&) {}
  // A run starts: the queue is worked through until it is empty.
  virtual void RunStarted() {}
  // A GIF by its name is taken from the queue: counted (in inTotals), and
  // about to be measured.
  virtual void FileStarted(const char* /*inPath*/, const MizerTotals& /*inTotals*/) {}
  // Its size, once it is a file that the optimiser is given.
  virtual void FileMeasured(uint32_t /*inSize*/) {}
  // It was made smaller: inTotals hold what it saved.
  virtual void FileSaved(const MizerTotals& /*inTotals*/) {}
  // How a file that passed the name test fared, once the run is done with it.
  virtual void FileDone(const MizerFileResult& /*inResult*/) {}
  // A queued path failed the name test; it is neither counted nor logged.
  virtual void FileSkipped(const char* /*inPath*/, MizerSkip /*inWhy*/) {}
  // The user asked for a pause: returns when the user goes on.
  virtual void Paused() {}
  // The run ends, after its last file.
  virtual void RunEnded(const MizerRunEnd& /*inEnd*/) {}
};
