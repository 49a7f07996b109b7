/*
 * Takes up the results that workers returned and applies them to this machine's files. Read splits
 * a results file into lines and Take checks each one, filing those it accepts by path in
 * mAdoptions; Queue then passes the paths on, and Adopt looks each file up again when its turn
 * comes. Reading must be finished before the run starts, because Adopt uses the map without a
 * lock.
 */
#include "cliadopt.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "clipaths.h"
#include "cliterminal.h"
#include "cliwords.h"
#include "cliworkerline.h"
#include "mizerbrain.h"
#include "pfpath.h"
#include "pfreadfile.h"
#include "twopt.h"

namespace {

// Why a result is not put in place, in words.
constexpr char kNotAWorkerLine[] = "not a line of trimwise-cli --worker";
constexpr char kOtherSettings[] =
    "made with other settings than this run's (the mode, --crop-single or --max-pixels); "
    "give the workers the same";
constexpr char kTwoResults[] = "two results name this file; neither is put in place";
constexpr char kNoResult[] = "no worker's result names it";
constexpr char kDamagedResult[] = "the file the worker returned is not the one it made";

// The path of the file the worker returned for inLine of the results at
// inResults, or false when it has no place below them.
bool ReturnedPath(const std::string& inResults, const CliWorkerLine& inLine, std::string* outPath) {
  std::vector<std::string> names;
  std::vector<std::string> fileNames;
  // Both paths are split into names before anything is joined, and one that cannot be split
  // refuses the line.
  if (!PfNamesBelowRoot(inLine.mOutput, &names) || !PfNamesBelowRoot(inLine.mPath, &fileNames)) {
    return false;
  }
  // The output folder's names come first: output "/out" and file "/pics/a.png" lead to
  // out/pics/a.png below the results' own folder.
  names.insert(names.end(), fileNames.begin(), fileNames.end());
  std::string path = PfFolderOf(inResults);
  for (const std::string& name : names) path = PfJoinPath(path, name);
  *outPath = path;
  return true;
}

}  // namespace

void CliAdopter::Read(const std::string& inResults, TerminalUI& ioUI) {
  std::string text;
  int error = 0;
  if (!ReadWholeText(inResults, &text, &error)) {
    ioUI.ReportUnusable(inResults, inResults, CliErrnoText(error));
    return;
  }
  size_t begin = 0;
  // Blank lines are counted too, so the number reported is the line's real place in the file.
  for (size_t number = 1; begin < text.size(); ++number) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view entry(text.data() + begin, end - begin);
    // After a last line without a newline this is one past the size, which ends the loop.
    begin = end + 1;
    if (entry.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    Take(inResults, inResults + ":" + std::to_string(number), entry, ioUI);
  }
}

void CliAdopter::Take(const std::string& inResults, const std::string& inWhere,
                      std::string_view inEntry, TerminalUI& ioUI) {
  const std::optional<CliWorkerLine> line = CliReadWorkerJson(inEntry);
  if (!line) {
    ioUI.ReportUnusable(inWhere, inWhere, kNotAWorkerLine);
    return;
  }
  const std::string& path = line->mPath;
  const std::string where = inWhere + ": " + path;
  if (line->mVersion != TRIMWISE_VERSION) {
    const std::string reason = "made by trimwise-cli " + line->mVersion +
                               ", not by this one (" TRIMWISE_VERSION
                               "): the workers need the same version";
    ioUI.ReportUnusable(where, path, reason.c_str());
    return;
  }
  // The crop setting is compared as on or off, so any non-zero value equals on. A line refused
  // here or above is not recorded, so it does not count as a first result for its file.
  if (line->mMode != CliModeName(mOptions) ||
      line->mCropSingle != (mPrefs.Read(kPrefAllowCrop) != 0) ||
      line->mMaxPixels != mPrefs.Read(kPrefMaxPixels)) {
    ioUI.ReportUnusable(where, path, kOtherSettings);
    return;
  }
  Adoption adoption{*line, {}};
  if (!ReturnedPath(inResults, *line, &adoption.mReturned)) {
    ioUI.ReportUnusable(where, path, CliOutputReason(EINVAL).c_str());
    return;
  }
  // With three lines for one file, the second removes the first and is reported; the third finds
  // the path in mRefused, where the insert changes nothing, and stays silent.
  if (mAdoptions.count(path) != 0 || mRefused.count(path) != 0) {
    // Neither is taken: which one holds the bytes that are there now is not
    // for this run to guess.
    mAdoptions.erase(path);
    if (mRefused.insert(path).second) ioUI.ReportUnusable(where, path, kTwoResults);
    return;
  }
  mAdoptions.emplace(path, std::move(adoption));
  mOrder.push_back(path);
}

void CliAdopter::Queue(MizerBrain& ioBrain, TerminalUI& ioUI) const {
  for (const std::string& path : mOrder) {
    // A path refused after it was accepted is still in mOrder, so it is skipped here.
    if (mAdoptions.count(path) != 0) QueuePath(ioBrain, ioUI, {path, ""});
  }
}

TwResult CliAdopter::Adopt(const TwFile& inFile, uint32_t inSize,
                           const TwContext& inContext) const {
  const auto found = mAdoptions.find(inFile.mPath);
  // The lookup needs the path spelled exactly as the worker's line has it.
  if (found == mAdoptions.end()) return {TwOutcome::kRefused, inSize, 0, kNoResult};
  const CliWorkerLine& line = found->second.mLine;
  if (!line.mGivenRead) {
    // The worker could not read its copy: the file is left as it is, for the
    // reason the worker gave.
    TwResult left{line.mStatus, inSize, line.mError, line.mReason};
    left.mSubError = line.mSubError;
    return left;
  }
  std::vector<uint8_t> returned;
  // Stays null unless the worker made a smaller file, which tells TwAdoptResult that there are no
  // new bytes.
  const std::vector<uint8_t>* result = nullptr;
  if (line.mStatus == TwOutcome::kSmaller) {
    PfIdentity identity;
    // The conditions run in this order: the file must be read before its size means anything, and
    // the digest is worked out only when the size agrees.
    if (!line.mReturned || PfReadFile(found->second.mReturned.c_str(), &returned, &identity) != 0 ||
        returned.size() != line.mReturnedSize ||
        MizerSha256(returned.data(), returned.size()) != line.mReturnedDigest) {
      return {TwOutcome::kRefused, inSize, 0, kDamagedResult};
    }
    result = &returned;
  }
  // Recognises the bytes the worker was given. It refers to line, which lives in the map, so it
  // stays valid throughout the call below.
  const auto isGiven = [&line](const std::vector<uint8_t>& inBytes) {
    return inBytes.size() == line.mGivenSize &&
           MizerSha256(inBytes.data(), inBytes.size()) == line.mGiven;
  };
  TwResult adopted = TwAdoptResult(inFile, inSize, result, isGiven, inContext);
  // What left the worker's copy as it is leaves the file so.
  const bool madeNothing =
      line.mStatus != TwOutcome::kSmaller && line.mStatus != TwOutcome::kUnchanged;
  // Only an unchanged outcome takes on the worker's status and reason; any other outcome of
  // TwAdoptResult is more telling and is kept.
  if (adopted.mOutcome == TwOutcome::kUnchanged && madeNothing) {
    adopted.mOutcome = line.mStatus;
    adopted.mError = line.mError;
    adopted.mSubError = line.mSubError;
    adopted.mPixels = line.mPixels;
    adopted.mMaxPixels = line.mPixelLimit;
    adopted.mReason = line.mReason;
  }
  return adopted;
}
