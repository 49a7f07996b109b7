/*
 * Turns the results of a run into finished strings and leaves the printing to the caller. A
 * constant table ties an outcome to its JSON word and its failure flag, and is searched in both
 * directions. One function words the cause of a failure for the text line and the JSON object
 * alike, so the two agree. Objects about a path share an opening that comes without its closing
 * brace, which whoever extends it must add. The tally collects counts and byte totals file by
 * file, and the summary functions only format what it holds.
 */
#include "cliwords.h"

#include <cerrno>
#include <iterator>

#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "mizerfiles.h"
#include "mizerquality.h"
#include "mizertext.h"

namespace {

// What each outcome is called in JSON and whether it is a failure; the
// text line of each is formed in CliFileLine.
struct OutcomeWords {
  TwOutcome mOutcome;
  // Also the key that CliOutcomeOfWord searches by, so two rows must not share a word.
  const char* mStatus;
  // Makes CliFileJson add an "error" or a "reason" to the object.
  bool mFailure;
};

// The row of kFailed has to stay last, since WordsOf falls back to the last row.
constexpr OutcomeWords kOutcomes[] = {
    {TwOutcome::kSmaller, "smaller", false},
    {TwOutcome::kUnchanged, "unchanged", false},
    {TwOutcome::kAlreadyOptimised, "already_optimised", false},
    {TwOutcome::kUnreadable, "unreadable", true},
    {TwOutcome::kChanged, "changed", true},
    {TwOutcome::kBusy, "busy", true},
    {TwOutcome::kRefused, "refused", true},
    {TwOutcome::kTooLarge, "too_large", true},
    {TwOutcome::kOutOfMemory, "out_of_memory", true},
    {TwOutcome::kFailed, "failed", true},
};

// The reference is to a row of the constant table, so the words taken from it stay valid for the
// whole run.
const OutcomeWords& WordsOf(TwOutcome inOutcome) {
  for (const OutcomeWords& words : kOutcomes) {
    if (words.mOutcome == inOutcome) return words;
  }
  return kOutcomes[std::size(kOutcomes) - 1];  // an outcome without words of its own fails
}

constexpr char kProgram[] = "trimwise-cli: ";
constexpr char kLeftAsItIs[] = "; left as it is";

// A count with its thousands separated by commas: "268,435,456".
std::string Grouped(uint64_t inCount) {
  const std::string digits = std::to_string(inCount);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits still to come, itself included, are a multiple
    // of three: "1234567" gets one at i = 1 (6 left) and at i = 4 (3 left), giving "1,234,567".
    // Leaving out i = 0 keeps "123" from becoming ",123".
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Why a file was left as it is, or failed, in words.
std::string Reason(const MizerFileResult& inResult) {
  // Outcomes with a sentence of their own return here; kUnreadable and kFailed go on to the words
  // of their error codes.
  switch (inResult.mStatus) {
    case TwOutcome::kChanged: return "the file is being changed by another program";
    case TwOutcome::kBusy: return "the file is in use by another program, which holds its lock";
    case TwOutcome::kRefused:
      // mReason may be null, and appending a null pointer to a std::string is undefined, hence the
      // general words in its place.
      return std::string("not replaced, as ") +
             (inResult.mReason != nullptr ? inResult.mReason : "the file cannot be replaced");
    case TwOutcome::kTooLarge:
      return Grouped(inResult.mMeasured.mPixels) +
             " decoded pixels would be needed; the limit is " +
             Grouped(inResult.mMeasured.mMaxPixels) + "; use --max-pixels";
    case TwOutcome::kOutOfMemory: return "not enough memory to optimise this file";
    default: break;
  }
  // An unreadable file without any error code is an empty one. This has to be tested before
  // LmErrorText, which would be given two zeros and no cause to name.
  if (inResult.mStatus == TwOutcome::kUnreadable && inResult.mError == km_NoErr &&
      inResult.mSubError == 0) {
    return "the file is empty";
  }
  std::string text = LmErrorText(inResult.mError, inResult.mSubError);
  if (LmIsDenial(inResult.mError, inResult.mSubError)) {
    // A file that could not be read is denied reading; one that could not be
    // written, writing.
    const char* part = inResult.mStatus == TwOutcome::kUnreadable ? kCliCannotBeRead
                                                                  : ReadOnlyPart(inResult.mPath);
    // ReadOnlyPart may find nothing to name, and then the error text stands alone.
    if (part != nullptr) text = text + ": " + part;
  }
  return text;
}

// The opening of a JSON object about a path: the schema, and the path (with
// its bytes in hexadecimal when they are no UTF-8, which the string cannot
// hold).
std::string JsonPathObject(std::string_view inPath) {
  // The object is left open on purpose: callers append their own members, each starting with a
  // comma, and then the brace.
  std::string json = "{\"schema\": ";
  json += std::to_string(kCliJsonSchema);
  json += ", \"path\": ";
  json += JsonString(inPath);
  if (!IsUtf8(inPath)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    json += ", \"path_bytes\": \"";
    for (const char c : inPath) {
      // The high half of the byte comes first, so 0xE9 is written "e9". Without the cast, a char
      // that is signed would give a negative index for bytes from 0x80 up.
      json += kDigits[static_cast<unsigned char>(c) >> 4];
      json += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    json += "\"";
  }
  return json;
}

const char* StrategyName(TwStrategy inStrategy) {
  // These words are part of the JSON output as the value of "kept", so changing one changes what
  // readers of the JSON see.
  switch (inStrategy) {
    case TwStrategy::kFull: return "full";
    case TwStrategy::kRepack: return "repack";
    case TwStrategy::kLossless: return "lossless";
    case TwStrategy::kNone: break;
  }
  return "none";
}

std::string MeasuredText(uint32_t inSize) {
  // A size of 0 stands for a strategy that was not measured, as opposed to a result of no bytes.
  return inSize == 0 ? "not measured" : std::to_string(inSize) + " bytes";
}

// Only these two outcomes have strategy sizes to show. kAlreadyOptimised is not among them, though
// CliFileJson still gives its quality.
bool WasMeasured(const MizerFileResult& inResult) {
  return inResult.mStatus == TwOutcome::kSmaller || inResult.mStatus == TwOutcome::kUnchanged;
}

std::string Percent(uint64_t inBefore, uint64_t inAfter) {
  // The sizes are unsigned, so inAfter must not exceed inBefore or the difference wraps round to a
  // huge number. A run that read no bytes gives 0.0% in place of a division by zero; 1000 to 750
  // gives 25.0%.
  const double saved = inBefore == 0 ? 0.0 : double(inBefore - inAfter) * 100.0 / double(inBefore);
  return MizerFormat("%3.1f%%", saved);
}

}  // namespace

void CliTally::Add(const MizerFileResult& inResult) {
  ++mReported;
  // Each file lands in exactly one counter, which Seen() relies on. A changed, busy or refused
  // file counts as left, although CliIsFailure calls it a failure; too large, out of memory and
  // any outcome added later count as failed.
  switch (inResult.mStatus) {
    case TwOutcome::kSmaller: ++mSmaller; break;
    case TwOutcome::kUnchanged: ++mUnchanged; break;
    case TwOutcome::kAlreadyOptimised: ++mAlreadyOptimised; break;
    case TwOutcome::kUnreadable: ++mUnreadable; break;
    case TwOutcome::kChanged:
    case TwOutcome::kBusy:
    case TwOutcome::kRefused: ++mLeft; break;
    default: ++mFailed; break;
  }
  // A file that did not get smaller adds the same size to both totals: it leaves the bytes saved
  // as they are but lowers the percentage of the summary.
  mBytesBefore += inResult.mOldSize;
  // Only a file made smaller changed; a failed one is as it was.
  mBytesAfter += inResult.mStatus == TwOutcome::kSmaller ? inResult.mNewSize : inResult.mOldSize;
}

bool CliIsFailure(TwOutcome inOutcome) { return WordsOf(inOutcome).mFailure; }

const char* CliStatusWord(TwOutcome inOutcome) { return WordsOf(inOutcome).mStatus; }

// The match is exact, including case, so only words that CliStatusWord can return are recognised.
std::optional<TwOutcome> CliOutcomeOfWord(std::string_view inWord) {
  for (const OutcomeWords& words : kOutcomes) {
    if (inWord == words.mStatus) return words.mOutcome;
  }
  return std::nullopt;
}

std::string CliFileLine(const MizerFileResult& inResult) {
  const char* path = inResult.mPath;
  switch (inResult.mStatus) {
    case TwOutcome::kSmaller:
      // The percentage is the part saved over the old size: for 2000 to 1500 bytes, 500 of 2000.
      return MizerFormat("%s: %u -> %u bytes, %3.1f%% saved", path, inResult.mOldSize,
                         inResult.mNewSize,
                         MizerPercent(inResult.mOldSize - inResult.mNewSize, inResult.mOldSize));
    case TwOutcome::kUnchanged:
      return MizerFormat("%s: %u bytes, unchanged", path, inResult.mOldSize);
    case TwOutcome::kAlreadyOptimised:
      return MizerFormat("%s: %u bytes, already optimised by Trimwise", path, inResult.mOldSize);
    case TwOutcome::kUnreadable:
      // An empty file gives "trimwise-cli: a.gif: not a readable GIF: the file is empty; left as
      // it is".
      return kProgram + std::string(path) + ": not a readable GIF: " + Reason(inResult) +
             kLeftAsItIs;
    default: return kProgram + std::string(path) + ": " + Reason(inResult) + kLeftAsItIs;
  }
}

std::string CliStrategiesLine(const MizerFileResult& inResult) {
  // An empty string means there is no line to show for this file.
  if (!WasMeasured(inResult)) return std::string();
  const TwResult& measured = inResult.mMeasured;
  // A lossless run has one size to report, held in mFullSize, so the repack size is not mentioned.
  if (measured.mQuality.mLossless) {
    const std::string line = "  lossless: " + MeasuredText(measured.mFullSize) + "; ";
    if (measured.mKept == TwStrategy::kNone) {
      return line + "not smaller than " + std::to_string(inResult.mOldSize) + " bytes";
    }
    return line + "kept";
  }
  std::string line = "  full strategy: " + MeasuredText(measured.mFullSize) +
                     ", repack: " + MeasuredText(measured.mRepackSize) + "; ";
  if (measured.mKept == TwStrategy::kNone) {
    return line + "neither is smaller than " + std::to_string(inResult.mOldSize) + " bytes";
  }
  return line + "kept " + StrategyName(measured.mKept);
}

std::string CliFileJson(const MizerFileResult& inResult, bool inVerbose) {
  const TwOutcome status = inResult.mStatus;
  // mNewSize counts only for a file made smaller; otherwise "after" repeats "before", as in
  // CliTally::Add.
  const uint32_t after = status == TwOutcome::kSmaller ? inResult.mNewSize : inResult.mOldSize;
  std::string json =
      JsonPathObject(inResult.mPath) + ", \"before\": " + std::to_string(inResult.mOldSize) +
      ", \"after\": " + std::to_string(after) + ", \"status\": \"" + WordsOf(status).mStatus + "\"";
  if (CliIsFailure(status)) {
    // A failed write has an "error"; a file left as it is for its own reason, a "reason".
    json += status == TwOutcome::kFailed ? ", \"error\": " : ", \"reason\": ";
    json += JsonString(Reason(inResult));
  }
  // The quality, unless it is the default level's.
  if ((WasMeasured(inResult) || status == TwOutcome::kAlreadyOptimised) &&
      !(inResult.mMeasured.mQuality == TwQuality())) {
    json += ", \"quality\": " + JsonString(MizerQualityName(inResult.mMeasured.mQuality));
  }
  if (inVerbose && WasMeasured(inResult)) {
    const TwResult& measured = inResult.mMeasured;
    // The sizes are given as plain numbers here, so a strategy that was not measured shows as 0
    // where the text line says so in words.
    json += ", \"full\": " + std::to_string(measured.mFullSize) +
            ", \"repack\": " + std::to_string(measured.mRepackSize) + ", \"kept\": \"" +
            StrategyName(measured.mKept) + "\"";
  }
  return json + "}";
}

const char* CliSkipReason(MizerSkip inWhy) {
  switch (inWhy) {
    case MizerSkip::kBackup: return "a backup (.BAK) is never optimised";
    case MizerSkip::kUntrustedLink:
      return "a link owned by another user than the file it names is not followed";
    case MizerSkip::kNotGIF: break;
  }
  return "not a GIF by its name (it does not end in .gif)";
}

std::string CliPassedReason(MizerPassed inWhy, int inError) {
  // inError matters only for kNoOutput and kFailed; the other cases have fixed words and ignore
  // it.
  switch (inWhy) {
    case MizerPassed::kLink: return "a link to a folder is not followed (--follow follows it)";
    case MizerPassed::kUntrusted:
      return "a link owned by another user than the folder it names is not followed";
    case MizerPassed::kTwice: return "the folder has been walked already";
    case MizerPassed::kOutput: return "the folder the results go to is no input";
    case MizerPassed::kNoOutput: return CliOutputReason(inError);
    case MizerPassed::kFailed: break;
  }
  return CliErrnoText(inError);
}

std::string CliOutputReason(int inError) {
  // These two error numbers get words about the output folder, as the platform's general text for
  // them would not tell the user what is wrong with the path.
  switch (inError) {
    case EINVAL: return "a path through \"..\" has no place in the output folder";
    case ELOOP: return "a link stands where its output folder goes";
    default: break;
  }
  return std::string("its output folder cannot be made: ") + CliErrnoText(inError);
}

std::string CliSkipLine(const std::string& inPath, const char* inReason) {
  return kProgram + inPath + ": skipped: " + inReason;
}

std::string CliSkipJson(const std::string& inPath, const char* inReason) {
  return JsonPathObject(inPath) + ", \"status\": \"skipped\", \"reason\": " + JsonString(inReason) +
         "}";
}

// The number is passed twice: mapped to a library code, and unchanged as the sub-code for the
// detail.
const char* CliErrnoText(int inErrno) { return LmErrorText(LmFileErrnoToCode(inErrno), inErrno); }

std::string CliUnusableLine(const std::string& inWhere, const char* inReason) {
  return kProgram + inWhere + ": " + inReason;
}

std::string CliJsonObjectFor(std::string_view inPath) { return JsonPathObject(inPath); }

std::string CliUnusableJson(const std::string& inPath, const char* inReason) {
  return JsonPathObject(inPath) + ", \"status\": \"failed\", \"error\": " + JsonString(inReason) +
         "}";
}

std::string CliHumanSize(uint64_t inBytes) {
  if (inBytes < 1000) return std::to_string(inBytes) + " bytes";
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB"};
  double value = double(inBytes) / 1000.0;
  size_t unit = 0;
  // The limit is 999.5 because "%.0f" would round anything above it to "1000". So 999,600 bytes go
  // from 999.6 kB to 0.9996 MB and print as "1.0 MB". The second condition stops at TB, where
  // larger values simply show more digits.
  while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  // From 9.95 up, one decimal would round to "10.0", so the decimal is dropped: 9,960 bytes print
  // as "10 kB".
  return MizerFormat(value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
}

std::string CliSummaryLine(const CliTally& inTally, bool inDryRun) {
  std::string line =
      MizerFormat("Summary: %u made smaller, %u unchanged, ", inTally.mSmaller, inTally.mUnchanged);
  // This count, the files left and those not started appear only when they are not zero; the other
  // counts are always there.
  if (inTally.mAlreadyOptimised != 0) {
    line += MizerFormat("%u already optimised, ", inTally.mAlreadyOptimised);
  }
  line += MizerFormat("%u unreadable, ", inTally.mUnreadable);
  if (inTally.mLeft != 0) line += MizerFormat("%u left as they were, ", inTally.mLeft);
  line += MizerFormat("%u failed, %u skipped", inTally.mFailed, inTally.mSkipped);
  if (inTally.mNotStarted != 0) line += MizerFormat(", %u not started", inTally.mNotStarted);
  line += "; " + CliHumanSize(inTally.mBytesBefore) + " -> " + CliHumanSize(inTally.mBytesAfter) +
          ", " + Percent(inTally.mBytesBefore, inTally.mBytesAfter) + " saved";
  if (inDryRun) line += " (dry run: nothing was written)";
  return line;
}

std::string CliSummaryJson(const CliTally& inTally, bool inDryRun) {
  // Unlike the line, the object holds every count even when it is zero, so a reader can rely on
  // the keys. The order of the arguments must follow the format exactly.
  return MizerFormat(
      "{\"schema\": %d, \"summary\": {\"files\": %u, \"smaller\": %u, \"unchanged\": %u, "
      "\"already_optimised\": %u, \"unreadable\": %u, \"left\": %u, \"failed\": %u, "
      "\"skipped\": %u, "
      "\"not_started\": %u, \"bytes_before\": %llu, \"bytes_after\": %llu, \"dry_run\": %s}}",
      kCliJsonSchema, inTally.Seen(), inTally.mSmaller, inTally.mUnchanged,
      inTally.mAlreadyOptimised, inTally.mUnreadable, inTally.mLeft, inTally.mFailed,
      inTally.mSkipped, inTally.mNotStarted, static_cast<unsigned long long>(inTally.mBytesBefore),
      static_cast<unsigned long long>(inTally.mBytesAfter), inDryRun ? "true" : "false");
}

std::string CliNotStartedLine(uint32_t inCount) {
  // A run can be cancelled when its queue is already empty, and "0 files were not started" would
  // say little.
  if (inCount == 0) return "trimwise-cli: cancelled after the last file found had started";
  return MizerFormat("trimwise-cli: cancelled; %u %s not started", inCount,
                     inCount == 1 ? "file was" : "files were");
}
