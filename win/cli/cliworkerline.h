// The line a worker (trimwise-cli --worker) writes for each file it was
// given, and reading it back on the machine that holds the files: what the
// worker was given and what it returns, each by SHA-256 and size, what became
// of the file, and the version and settings that made it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mizersha256.h"
#include "twresult.h"

struct CliOptions;

// The name of the mode a run optimises with, as a worker's line carries it.
const char* CliModeName(const CliOptions& inOptions);

struct CliWorkerLine {
  std::string mPath;     // the file as the worker was given it
  std::string mVersion;  // of the worker's trimwise-cli
  std::string mMode;
  bool mCropSingle = false;  // the settings that decide the bytes written
  uint64_t mMaxPixels = 0;
  TwOutcome mStatus = TwOutcome::kUnchanged;
  bool mGivenRead = false;  // the worker read the bytes it was given:
  MizerDigest mGiven{};     // these
  uint32_t mGivenSize = 0;
  bool mReturned = false;         // the worker wrote a file for it, under mOutput:
  MizerDigest mReturnedDigest{};  // these bytes
  uint32_t mReturnedSize = 0;
  std::string mOutput;  // the folder of the results, as the worker named it
  // What left the file as it is, for statuses other than smaller and
  // unchanged.
  int32_t mError = 0;
  int32_t mSubError = 0;
  uint64_t mPixels = 0;
  uint64_t mPixelLimit = 0;
  std::string mReason;
};

// The line, one JSON object (docs/json.md).
std::string CliWorkerJson(const CliWorkerLine& inLine);
// The line read back; nothing when inText is no worker's line.
std::optional<CliWorkerLine> CliReadWorkerJson(std::string_view inText);
