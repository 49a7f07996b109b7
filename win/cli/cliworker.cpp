/*
 * Runs the program as a worker that optimises copies into an output folder and writes one JSON
 * line per path to standard output. The paths named come first, then those of the lists, and all
 * of them are protected from being overwritten before the first is worked on. Each path then gets
 * a fresh line, which is filled in as far as the work gets and written whatever the outcome. A
 * result that could not be written does not stop the loop but makes the exit status a failure.
 */
#include "cliworker.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "clioptions.h"
#include "clioutput.h"
#include "clipaths.h"
#include "cliwords.h"
#include "cliworkerline.h"
#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "mizerworkers.h"
#include "pfconsole.h"
#include "pfidentity.h"
#include "pfplace.h"
#include "pfreadfile.h"
#include "twopt.h"

namespace {

// The value inOptions gives inSetting for this run, else its default: a
// worker reads no stored setting.
uint32_t SettingOf(const CliOptions& inOptions, const MizerSetting& inSetting) {
  uint32_t value = inSetting.mDefault;
  for (const auto& [name, given] : inOptions.mOverrides) {
    // The loop runs to the end, so the last of several values given for one setting wins.
    if (std::string(name) == inSetting.mName) value = given;
  }
  return value;
}

// What became of the copy at inPath: optimised into inOutput, or why not.
// False when its result could not be written.
bool WorkOn(const std::string& inPath, MizerOutput& ioOutput, const TwContext& inContext,
            CliWorkerLine* ioLine) {
  ioLine->mPath = inPath;
  std::vector<uint8_t> given;
  PfIdentity identity;
  TwFile file;
  file.mPath = inPath;
  int error = PfReadFile(inPath.c_str(), &given, &identity);
  // The sizes are reported in 32 bits, so a larger file is turned away here before the casts below
  // could cut its size short.
  if (error == 0 && given.size() > UINT32_MAX) error = EFBIG;
  if (error == 0) error = PfPlaceOf(inPath.c_str(), &file.mEntry);
  PfLocation found;
  if (error == 0) {
    found = PfLocateFile(file.mEntry, PfLinks::kFollow);
    // A lookup that finds nothing may carry no error number; ENOENT then keeps the failure from
    // passing as success.
    if (found.mKind != PfLocation::kFound) error = found.mError != 0 ? found.mError : ENOENT;
  }
  if (error != 0 || given.empty()) {
    // Empty, or not read: unreadable, as the driver has it.
    ioLine->mStatus = TwOutcome::kUnreadable;
    ioLine->mError = error == 0 ? km_NoErr : LmOpenErrnoToCode(error);
    ioLine->mSubError = error;
    // An unreadable input is a complete answer, not a failed write, so it does not affect the exit
    // status.
    return true;
  }
  file.mFile = found.mFile;
  // Recorded before the optimiser runs, so that a line for a later failure still tells which bytes
  // were given.
  ioLine->mGivenRead = true;
  ioLine->mGiven = MizerSha256(given.data(), given.size());
  ioLine->mGivenSize = uint32_t(given.size());
  if (const int outputError = ioOutput.PlaceFor(inPath, &file.mOutput)) {
    ioLine->mStatus = TwOutcome::kFailed;
    ioLine->mError = LmFileErrnoToCode(outputError);
    ioLine->mSubError = outputError;
    return false;
  }
  TwResult result;
  try {
    result = OptimizeGIF(file, ioLine->mGivenSize, inContext);
  } catch (const LmErrorCode& failure) {
    ioLine->mStatus = TwOutcome::kFailed;
    ioLine->mError = failure.GetCode();
    ioLine->mSubError = failure.GetSubCode();
    return false;
  }
  ioLine->mStatus = result.mOutcome;
  ioLine->mError = result.mError;
  ioLine->mSubError = result.mSubError;
  ioLine->mPixels = result.mPixels;
  ioLine->mPixelLimit = result.mMaxPixels;
  ioLine->mReason = result.mReason;
  // The output holds the optimised bytes, or the file's own where they are
  // kept.
  std::vector<uint8_t> returned;
  PfIdentity written;
  // The digest and size are taken from the file on disk, so they describe what was really written
  // there.
  if (PfReadFile(file.mOutput, &returned, &written) == 0) {
    ioLine->mReturned = true;
    ioLine->mReturnedDigest = MizerSha256(returned.data(), returned.size());
    ioLine->mReturnedSize = uint32_t(returned.size());
  }
  return true;
}

}  // namespace

int CliRunWorker(const CliOptions& inOptions) {
  std::optional<PfIdentity> outputIdentity;
  const std::unique_ptr<MizerOutput> output =
      CliOpenOutput(inOptions.mOutput, false, &outputIdentity);
  if (!output) return kExitFailed;
  std::vector<CliPath> paths;
  for (const std::string& path : inOptions.mPaths) paths.push_back({path, ""});
  for (const std::string& list : inOptions.mLists) {
    int error = 0;
    // Paths are added to the same vector. A list that cannot be read ends the run here, before any
    // file is optimised.
    if (!ReadPathList(list, inOptions.mNulSeparated, &paths, &error)) {
      std::fprintf(stderr, "trimwise-cli: %s: %s\n", list.c_str(), CliErrnoText(error));
      return kExitFailed;
    }
  }
  // No result replaces one of the files given.
  for (const CliPath& path : paths) {
    PfIdentity identity;
    // Files are protected by identity, not by name, so another path to the same file is covered
    // too. One that cannot be identified is passed over here and left to WorkOn.
    if (PfIdentifyFile(path.mPath.c_str(), &identity) == 0) output->Protect(identity);
  }
  const bool cropSingle = SettingOf(inOptions, kPrefAllowCrop) != 0;
  const uint64_t maxPixels = SettingOf(inOptions, kPrefMaxPixels);
  TwContext context;
  context.mAllowCrop = [cropSingle] { return cropSingle; };
  context.mMaxPixels = [maxPixels] { return maxPixels; };
  // The output is captured by reference and must outlive the context.
  context.mProtected = [&output](const PfIdentity& inFound) {
    return output->IsProtected(inFound);
  };
  // The threads work inside each file; the runner gives each host its files.
  std::unique_ptr<MizerWorkers> threads;
  if (inOptions.mJobs > 1) {
    // One thread fewer than the jobs asked for: 4 jobs start 3. The context holds only a plain
    // pointer, so the workers have to live until the loop below is done.
    threads = std::make_unique<MizerWorkers>(inOptions.mJobs - 1);
    context.mRunner = threads.get();
  }
  bool allWritten = true;
  for (const CliPath& path : paths) {
    CliWorkerLine line;
    line.mVersion = TRIMWISE_VERSION;
    line.mMode = CliModeName(inOptions);
    line.mCropSingle = cropSingle;
    line.mMaxPixels = maxPixels;
    line.mOutput = inOptions.mOutput;
    if (!WorkOn(path.mPath, *output, context, &line)) allWritten = false;
    PfWriteText(stdout, CliWorkerJson(line) + "\n");
  }
  std::fflush(stdout);
  // Output is buffered, so a write error may show only at the flush; ferror is therefore asked
  // after it.
  return allWritten && !std::ferror(stdout) ? kExitOk : kExitFailed;
}
