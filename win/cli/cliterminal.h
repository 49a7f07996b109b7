// The batch driver's user interface on a terminal: a line (or a JSON object)
// per file on standard output, failures and skipped paths on standard error,
// a progress line on standard error when that is a terminal, and a closing
// summary. A terminal has no buttons or menus to enable.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "cliprogress.h"
#include "cliwords.h"
#include "mizerui.h"

class MizerBrain;

struct CliReportOptions {
  bool mJson = false;
  bool mQuiet = false;    // no line per file that went well, no progress, no summary
  bool mVerbose = false;  // each strategy's size, and the files skipped inside folders
  bool mDryRun = false;
};

class TerminalUI : public MizerUI {
 public:
  // inProgressLine: standard error takes a progress line; inOutputIsTerminal:
  // standard output is a terminal, where names show their control characters
  // escaped, as they always do on standard error.
  TerminalUI(const CliReportOptions& inOptions, bool inProgressLine, bool inOutputIsTerminal);

  // A path named on the command line or in a list, queued as it is: a skip
  // of it is always reported.
  void NameQueued(const std::string& inPath);
  // A named path that cannot be used, and why (counted as failed).
  void ReportUnusable(const std::string& inWhere, const std::string& inPath, const char* inReason);
  // A named folder that queued nothing (counted as skipped).
  void ReportEmptyFolder(const std::string& inPath);
  // A folder that a walk of --recursive passed over, and why (counted as
  // skipped, and listed with --verbose).
  void ReportPassedOver(const std::string& inPath, const std::string& inReason);
  // The run starts with inFileCount files to optimise, and the files that
  // inCount finds in folders walked, when given.
  void Start(MizerBrain* inBrain, uint32_t inFileCount, const CliCount* inCount = nullptr);
  // The run is over: what was not started, and the summary.
  void Finish();
  bool AnyFailed() const { return mAnyFailed; }

  void PumpEvents() override;
  void ShowMessage(const char* inCaption, const char* inText, Icon inIcon) override;
  void FileStarted(const char* inPath, const MizerTotals& inTotals) override;
  void EndEventLoop() override {}
  void FileDone(const MizerFileResult& inResult) override;
  void FileSkipped(const char* inPath, MizerSkip inWhy) override;

 private:
  void ReportSkip(const std::string& inPath, const char* inReason, bool inListed);
  // inText as it is shown on inStream: with control characters escaped on a
  // terminal and on standard error.
  std::string Shown(std::string_view inText, FILE* inStream) const;
  // A line on standard output or standard error, around the progress line;
  // a console shows its characters whatever its code page (pfconsole.h).
  void Print(FILE* inStream, const std::string& inLine);
  // Draws the progress line when it is due.
  void DrawProgress();
  void ClearProgress();

  const CliReportOptions mOptions;
  const bool mProgressLine;
  const bool mOutputIsTerminal;
  MizerBrain* mBrain = nullptr;
  std::set<std::string> mNamed;
  CliTally mTally;
  bool mAnyFailed = false;
  bool mCancelling = false;
  uint32_t mFileCount = 0;
  const CliCount* mCount = nullptr;
  uint32_t mFileNumber = 0;
  std::string mName;
  CliProgressPacer::Clock::time_point mStart;
  CliProgressPacer mPacer;
  bool mProgressShown = false;  // the line is on the terminal
};
