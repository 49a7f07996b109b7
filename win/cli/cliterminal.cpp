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
      mProgressLine(inProgressLine && !inOptions.mQuiet),
      mOutputIsTerminal(inOutputIsTerminal) {}

std::string TerminalUI::Shown(std::string_view inText, FILE* inStream) const {
  if (inStream == stdout && !mOutputIsTerminal) return std::string(inText);
  return EscapeControls(inText, false);
}

void TerminalUI::NameQueued(const std::string& inPath) { mNamed.insert(inPath); }

void TerminalUI::ReportUnusable(const std::string& inWhere, const std::string& inPath,
                                const char* inReason) {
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

void TerminalUI::Start(MizerBrain* inBrain, uint32_t inFileCount) {
  mBrain = inBrain;
  mFileCount = inFileCount;
}

void TerminalUI::Finish() {
  ClearProgress();
  mTally.mNotStarted = mFileCount - std::min(mFileCount, mTally.mReported);
  if (PfInterruption() != 0)
    std::fprintf(stderr, "%s\n", CliNotStartedLine(mTally.mNotStarted).c_str());
  if (mOptions.mJson) {
    std::printf("%s\n", CliSummaryJson(mTally, mOptions.mDryRun).c_str());
  } else if (!mOptions.mQuiet) {
    std::printf("%s\n", CliSummaryLine(mTally, mOptions.mDryRun).c_str());
  }
  std::fflush(stdout);
}

void TerminalUI::PumpEvents() {
  if (PfInterruption() == 0 || mBrain == nullptr) return;
  if (!mCancelling) {
    mCancelling = true;
    Print(stderr, PfInterruption() == SIGINT ? kCliCancelling : kCliEnding);
  }
  mBrain->Cancel();
}

void TerminalUI::ShowMessage(const char* inCaption, const char* inText, Icon) {
  Print(stderr, std::string("trimwise-cli: ") + inCaption + ": " + Shown(inText, stderr));
}

void TerminalUI::SetText(int inId, const char* inText) {
  if (inId == kIdFileName) {
    ++mFileNumber;
    mName = Shown(inText, stderr);
  } else if (inId == kIdBatchSaved) {
    mSaved = inText;
  } else {
    return;
  }
  DrawProgress();
}

void TerminalUI::FileDone(const MizerFileResult& inResult) {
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
  ClearProgress();
  PfWriteText(inStream, inLine + "\n");
  DrawProgress();
}

void TerminalUI::DrawProgress() {
  if (!mProgressLine || mFileNumber == 0) return;
  constexpr uint32_t kWidth = 20;
  const uint32_t done =
      mFileCount == 0 ? kWidth : std::min(kWidth, kWidth * (mFileNumber - 1) / mFileCount);
  PfWriteText(stderr,
              MizerFormat("\r\033[Kfile %u of %u [%s%s] %s  %s", mFileNumber, mFileCount,
                          std::string(done, '#').c_str(), std::string(kWidth - done, '.').c_str(),
                          mSaved.c_str(), mName.c_str()));
}

void TerminalUI::ClearProgress() {
  if (mProgressLine && mFileNumber != 0) PfWriteText(stderr, "\r\033[K");
}
