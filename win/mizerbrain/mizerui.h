// What the batch driver needs from the user interface that hosts it: the
// desktop program implements it with its windows, the command-line tool for a
// terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "twresult.h"

// Controls of the progress display.
inline constexpr int kIdPauseButton = 1007;
inline constexpr int kIdCancelButton = 1008;
inline constexpr int kIdFileName = 1013;      // the current file's path, shortened
inline constexpr int kIdFileSize = 1015;      // "%u bytes unoptimized"
inline constexpr int kIdFilesToDate = 1016;   // "%u Files processed to date."
inline constexpr int kIdFileSaved = 1017;     // this file's saved bytes
inline constexpr int kIdBatchSaved = 1018;    // saved bytes of this batch
inline constexpr int kIdDateSaved = 1019;     // saved bytes to date
inline constexpr int kIdFilePercent = 1020;   // this file's percentage
inline constexpr int kIdDatePercent = 1021;   // never filled
inline constexpr int kIdBatchPercent = 1022;  // this batch's percentage
// What this file's saved bytes say for a file that Trimwise wrote already.
inline constexpr char kMizerAlreadyOptimisedText[] = "already optimised";
// Items of the Operation menu.
inline constexpr int kIdMenuPause = 40015;
inline constexpr int kIdMenuCancel = 40016;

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
  // The first kMizerRunEndNames files that failed, could not be read or were
  // left alone, in the order of the run; the counts above hold them all.
  std::vector<std::string> mNotOptimised;
  bool mCancelled = false;  // the user ended the run before its last file
};

class MizerUI {
 public:
  enum Icon { kIconNone, kIconError };

  virtual ~MizerUI() = default;

  // Handles every pending user-interface event without waiting, then returns.
  // Commands handled here may call back into the driver (Pause, Cancel, new
  // paths, a close request).
  virtual void PumpEvents() = 0;
  // A modal message owned by the main window; returns when it is dismissed.
  virtual void ShowMessage(const char* inCaption, const char* inText, Icon inIcon) = 0;
  // Whether the progress display exists; without it the driver sets no text
  // and enables no button.
  virtual bool HasProgress() const = 0;
  // Enables or greys a button of the progress display.
  virtual void EnableButton(int inId, bool inEnable) = 0;
  // Enables or greys an item of the main menu.
  virtual void EnableMenuItem(int inId, bool inEnable) = 0;
  virtual void SetText(int inId, const char* inText) = 0;
  // Ends the event loop of the program.
  virtual void EndEventLoop() = 0;
  // Told about every file that passed the name test, once the run is done
  // with it; a display without a list of results has nothing to do here.
  virtual void FileDone(const MizerFileResult& inResult) { static_cast<void>(inResult); }
  // Told when a run ends, after its last file.
  virtual void RunEnded(const MizerRunEnd& inEnd) { static_cast<void>(inEnd); }
  // Told about every queued path that failed the name test; it is neither
  // counted, shown nor logged.
  virtual void FileSkipped(const char* inPath, MizerSkip inWhy) {
    static_cast<void>(inPath);
    static_cast<void>(inWhy);
  }
};
