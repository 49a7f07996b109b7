/*
 * Reports a batch run on the terminal or as JSON. Paths are queued first, then Start sets the
 * clock and the counts, the driver's callbacks report each file, and Finish prints the summary
 * from the tally built up on the way. Lines of text go through Print, which takes the progress
 * line off the screen before writing and lets it return when the pacer allows. PumpEvents is where
 * an interruption by signal is noticed and passed on to the driver.
 */
#include "cliterminal.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "mizerbrain.h"
#include "mizertext.h"
#include "pfconsole.h"

TerminalUI::TerminalUI(const CliReportOptions& inOptions, bool inProgressLine,
                       bool inOutputIsTerminal)
    : mOptions(inOptions),
      mProgressLine(inProgressLine && !inOptions.mQuiet && !inOptions.mJson),
      mOutputIsTerminal(inOutputIsTerminal) {}

std::string TerminalUI::Shown(std::string_view inText, FILE* inStream) const {
  // Output that goes to a pipe or file keeps the path's exact bytes, so a program reading it can
  // use the path. Text for standard error is escaped even when that is redirected.
  if (inStream == stdout && !mOutputIsTerminal) return std::string(inText);
  return EscapeControls(inText, false);
}

void TerminalUI::NameQueued(const std::string& inPath) { mNamed.insert(inPath); }

void TerminalUI::ReportUnusable(const std::string& inWhere, const std::string& inPath,
                                const char* inReason) {
  // Counted here because a path that was never queued gets no FileDone. The JSON form holds the
  // bare path, the text form also where it was named.
  ++mTally.mFailed;
  mAnyFailed = true;
  if (mOptions.mJson) {
    Print(stdout, CliUnusableJson(inPath, inReason));
  } else {
    Print(stderr, CliUnusableLine(Shown(inWhere, stderr), inReason));
  }
}

void TerminalUI::ReportEmptyFolder(const std::string& inPath) {
  ReportSkip(inPath, kCliEmptyFolder, true);
}

void TerminalUI::ReportPassedOver(const std::string& inPath, const std::string& inReason) {
  ReportSkip(inPath, inReason.c_str(), false);
}

void TerminalUI::Start(MizerBrain* inBrain, uint32_t inFileCount, const CliCount* inCount) {
  mBrain = inBrain;
  mFileCount = inFileCount;
  mCount = inCount;
  mStart = CliProgressPacer::Clock::now();
}

void TerminalUI::Finish() {
  ClearProgress();
  // Only a cancelled run leaves files it found; a finished one passed over the
  // rest (links not followed) for reasons of their own.
  if (PfInterruption() != 0) {
    const uint32_t found = mFileCount + (mCount != nullptr ? mCount->mFound.load() : 0);
    // With 10 found and 4 reported, 6 were not started; the minimum keeps the unsigned difference
    // from wrapping when more were reported than found.
    mTally.mNotStarted = found - std::min(found, mTally.mReported);
    std::fprintf(stderr, "%s\n", CliNotStartedLine(mTally.mNotStarted).c_str());
  }
  if (mOptions.mJson) {
    std::printf("%s\n", CliSummaryJson(mTally, mOptions.mDryRun).c_str());
  } else if (!mOptions.mQuiet) {
    std::printf("%s\n", CliSummaryLine(mTally, mOptions.mDryRun).c_str());
  }
  std::fflush(stdout);
}

void TerminalUI::PumpEvents() {
  DrawProgress();
  if (PfInterruption() == 0 || mBrain == nullptr) return;
  // The flag lets the message appear once, while Cancel is called again at each later pump.
  if (!mCancelling) {
    mCancelling = true;
    Print(stderr, PfInterruption() == SIGINT ? kCliCancelling : kCliEnding);
  }
  mBrain->Cancel();
}

void TerminalUI::ShowMessage(const char* inCaption, const char* inText, Icon) {
  Print(stderr, std::string("trimwise-cli: ") + inCaption + ": " + Shown(inText, stderr));
}

void TerminalUI::FileStarted(const char* inPath, const MizerTotals&) {
  // Raised before drawing, since DrawProgress shows nothing while the number is 0.
  ++mFileNumber;
  mName = Shown(ShortenPath(inPath), stderr);
  DrawProgress();
}

void TerminalUI::FileDone(const MizerFileResult& inResult) {
  // Added before anything is printed, so a progress line redrawn by Print already counts this
  // file.
  mTally.Add(inResult);
  const bool failed = CliIsFailure(inResult.mStatus);
  if (failed) mAnyFailed = true;
  if (mOptions.mJson) {
    Print(stdout, CliFileJson(inResult, mOptions.mVerbose));
    return;
  }
  FILE* const stream = failed ? stderr : stdout;
  if (failed || !mOptions.mQuiet) {
    const std::string path = Shown(inResult.mPath, stream);
    // The copy points into the local path string, which has to live until CliFileLine has made the
    // line.
    MizerFileResult shown = inResult;
    shown.mPath = path.c_str();
    Print(stream, CliFileLine(shown));
  }
  if (mOptions.mVerbose) {
    const std::string strategies = CliStrategiesLine(inResult);
    if (!strategies.empty()) Print(stdout, strategies);
  }
}

void TerminalUI::FileSkipped(const char* inPath, MizerSkip inWhy) {
  ReportSkip(inPath, CliSkipReason(inWhy), mNamed.count(inPath) != 0);
}

void TerminalUI::ReportSkip(const std::string& inPath, const char* inReason, bool inNamed) {
  ++mTally.mSkipped;
  if (!inNamed && !mOptions.mVerbose) return;  // counted in the summary only
  if (mOptions.mJson) {
    Print(stdout, CliSkipJson(inPath, inReason));
  } else {
    Print(stderr, CliSkipLine(Shown(inPath, stderr), inReason));
  }
}

void TerminalUI::Print(FILE* inStream, const std::string& inLine) {
  // A line on the terminal takes the progress line's place; it comes back
  // when it is due.
  if (inStream == stderr || mOutputIsTerminal) ClearProgress();
  PfWriteText(inStream, inLine + "\n");
  DrawProgress();
}

void TerminalUI::DrawProgress() {
  if (!mProgressLine || mFileNumber == 0) return;
  const CliProgressPacer::Clock::time_point now = CliProgressPacer::Clock::now();
  // Asked after the other checks, because a yes counts as drawn and starts the next interval.
  if (!mPacer.Due(now)) return;
  CliProgressState state;
  state.mFile = mFileNumber;
  state.mDone = mTally.mReported;
  // Files queued before the run plus those the counting thread has found so far, so the total can
  // grow between drawings.
  state.mFound = mFileCount + (mCount != nullptr ? mCount->mFound.load() : 0);
  state.mCounting = mCount != nullptr && !mCount->mComplete;
  state.mSaved = mTally.mBytesBefore - mTally.mBytesAfter;
  state.mSeconds = std::chrono::duration<double>(now - mStart).count();
  state.mName = mName;
  // Back to the first column and erase to the line's end, so a shorter line leaves nothing of a
  // longer one.
  PfWriteText(stderr, "\r\033[K" + CliProgressLine(state));
  mProgressShown = true;
}

void TerminalUI::ClearProgress() {
  // Without a line on the screen no escape sequence is written, which keeps a redirected standard
  // error free of them.
  if (!mProgressShown) return;
  PfWriteText(stderr, "\r\033[K");
  mProgressShown = false;
}
