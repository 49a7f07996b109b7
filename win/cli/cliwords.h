// Every text and status trimwise-cli reports: the line and the JSON object of
// each outcome, of skipped paths, the strategies of --verbose and the closing
// summary. The log and the desktop program keep the forms of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mizertree.h"
#include "mizerui.h"

// How a run fared, file by file, for the closing summary.
struct CliTally {
  // Counts the file's outcome and its sizes before and after.
  void Add(const MizerFileResult& inResult);

  // Every file and path named or found, each in exactly one of the counts
  // below.
  uint32_t Seen() const {
    return mSmaller + mUnchanged + mAlreadyOptimised + mUnreadable + mLeft + mFailed + mSkipped +
           mNotStarted;
  }

  uint32_t mReported = 0;  // files that the driver reported (FileDone)
  uint32_t mSmaller = 0;
  uint32_t mUnchanged = 0;
  uint32_t mAlreadyOptimised = 0;
  uint32_t mUnreadable = 0;
  uint32_t mLeft = 0;        // changed, busy or refused: left as they were
  uint32_t mFailed = 0;      // files, paths that cannot be used and lists that cannot be read
  uint32_t mSkipped = 0;     // by name, and folders without files
  uint32_t mNotStarted = 0;  // left in the queue when the run was cancelled
  uint64_t mBytesBefore = 0;
  uint64_t mBytesAfter = 0;
};

// The version of the JSON objects' form (docs/json.md), in each of them.
inline constexpr int kCliJsonSchema = 1;

// Whether the outcome is a failure: reported on standard error, exit status 2.
bool CliIsFailure(TwOutcome inOutcome);
// The outcome's JSON "status", and the outcome of one (nothing for a word
// that names none).
const char* CliStatusWord(TwOutcome inOutcome);
std::optional<TwOutcome> CliOutcomeOfWord(std::string_view inWord);

// The line of a file that the driver reported, without a line end; a
// failure's line begins with the program's name.
std::string CliFileLine(const MizerFileResult& inResult);
// The sizes each strategy measured and the one kept, for --verbose.
std::string CliStrategiesLine(const MizerFileResult& inResult);
// The JSON object of a file, on one line; with inVerbose it holds the
// strategies' sizes too.
std::string CliFileJson(const MizerFileResult& inResult, bool inVerbose);

// Why a path was skipped, in words.
const char* CliSkipReason(MizerSkip inWhy);
inline constexpr char kCliEmptyFolder[] = "the folder holds no files (subfolders are not scanned)";
// Why a walk of --recursive passed over a folder, in words; for kFailed and
// kNoOutput, with the words of the error number.
std::string CliPassedReason(MizerPassed inWhy, int inError);
// Why a path's output cannot be written, for the error number of
// MizerOutput.
std::string CliOutputReason(int inError);
// The line and the JSON object of a skipped path.
std::string CliSkipLine(const std::string& inPath, const char* inReason);
std::string CliSkipJson(const std::string& inPath, const char* inReason);

// The words for a platform error number.
const char* CliErrnoText(int inErrno);
// The line and the JSON object of a path or list that cannot be used, and
// why; inWhere is the path, or the list, its line number and the path.
std::string CliUnusableLine(const std::string& inWhere, const char* inReason);
std::string CliUnusableJson(const std::string& inPath, const char* inReason);
// The opening of a JSON object about inPath, the schema and the path, for
// objects of other forms (--info); the caller closes it.
std::string CliJsonObjectFor(std::string_view inPath);
inline constexpr char kCliNotAFileOrFolder[] = "neither a file nor a folder";
// What follows "permission denied" for a file that may not be read.
inline constexpr char kCliCannotBeRead[] = "the file cannot be read";

// A size for a person: bytes below 1000, else kB, MB, GB or TB (powers of
// 1000) with three digits at most, one decimal below 10: "610 kB", "1.4 MB".
std::string CliHumanSize(uint64_t inBytes);

// The closing summary as a line and as a JSON object.
std::string CliSummaryLine(const CliTally& inTally, bool inDryRun);
std::string CliSummaryJson(const CliTally& inTally, bool inDryRun);

// The line Ctrl+C prints at once, the one a termination request prints, and
// the one at the end of the cancelled run.
inline constexpr char kCliCancelling[] =
    "trimwise-cli: cancelling after the files in progress (Ctrl+C again to stop at once)";
inline constexpr char kCliEnding[] =
    "trimwise-cli: asked to end: cancelling after the files in progress (asked again, it stops "
    "at once)";
std::string CliNotStartedLine(uint32_t inCount);
