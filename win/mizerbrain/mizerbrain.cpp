#include "mizerbrain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <vector>

#include "lmerrorcode.h"
#include "mizerfiles.h"
#include "mizerquality.h"
#include "mizersha256.h"
#include "mizertext.h"
#include "mizerui.h"
#include "mizerworkers.h"
#include "pffolder.h"
#include "pfidentity.h"
#include "pfpath.h"
#include "pfreadfile.h"
#include "twpixelbudget.h"

std::atomic<MizerBrain*> MizerBrain::sTheBrain{nullptr};

namespace {

std::tm UtcNow() {
  using namespace std::chrono;
  const sys_seconds now = floor<seconds>(system_clock::now());
  const sys_days today = floor<days>(now);
  const year_month_day date(today);
  const hh_mm_ss<seconds> time(now - today);
  std::tm parts{};
  parts.tm_year = int(date.year()) - 1900;
  parts.tm_mon = int(unsigned(date.month())) - 1;
  parts.tm_mday = int(unsigned(date.day()));
  parts.tm_hour = int(time.hours().count());
  parts.tm_min = int(time.minutes().count());
  parts.tm_sec = int(time.seconds().count());
  return parts;
}

constexpr char kRecordCaption[] = "Record of optimised files";

}  // namespace

MizerBrain::MizerBrain(MizerUI& inUI, MizerPrefs inPrefs, MizerEngine inEngine)
    : mUI(inUI),
      mPrefs(std::move(inPrefs)),
      mEngine(std::move(inEngine)),
      mEngineContext{[this](const TwFile& inFile, const uint8_t* inBytes, uint32_t inSize) {
                       return MakeBackup(inFile, inBytes, inSize, mPrefs);
                     },
                     [this] { return mPrefs.Read(kPrefAllowCrop) != 0; }},
      mKeepRecord(false),
      mForce(false),
      mRecordBroken(false),
      mRecordWarned(false),
      mJobs(1),
      mFileThreads(1),
      mCancel(false),
      mQuit(false),
      mLog(mUI, mPrefs),
      mBusy(false),
      mTotals() {
  mEngineContext.mMaxPixels = [this] { return uint64_t(mPrefs.Read(kPrefMaxPixels)); };
  mEngineContext.mKeepTimes = [this] { return mPrefs.Read(kPrefKeepTimes) != 0; };
  mEngineContext.mQuality = [this] { return MizerReadQuality(mPrefs); };
  // The totals are each user's own: a machine-wide file does not set them.
  mPrefs.ReadUser(kPrefBytesSaved, &mTotals.mDateSavedBytes);
  mPrefs.ReadUser(kPrefFilesProcessed, &mTotals.mDateFiles);
  mUI.TotalsLoaded(mTotals);
  sTheBrain.store(this);
}

MizerBrain::~MizerBrain() {
  MizerBrain* self = this;
  sTheBrain.compare_exchange_strong(self, nullptr);
  mLog.CloseLog();
  DiscardQueue();
  if (IsDryRun()) return;
  // Each program adds what it did to the totals as they are now, so that
  // what other programs added meanwhile stays.
  try {
    mPrefs.AddToUser(kPrefBytesSaved, mAddedBytes, kPrefFilesProcessed, mAddedFiles);
  } catch (const LmErrorCode&) {
    // Out of memory at the very end: the figures of this program run are lost.
  }
}

MizerBrain* MizerBrain::Get() { return sTheBrain.load(); }

void MizerBrain::AddPath(const char* inPath, PfPlace inOutput) {
  if (mQueued.count(std::string_view(inPath)) != 0) return;
  PfPlace entry;
  try {
    entry.mName = PfNameOf(inPath);
    entry.mFolder = OpenQueuedFolder(PfFolderOf(inPath));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  Enqueue(inPath, std::move(entry), true, std::move(inOutput));
}

void MizerBrain::Enqueue(const char* inPath, PfPlace inEntry, bool inNamed, PfPlace inOutput) {
  if (mQueued.count(std::string_view(inPath)) != 0) return;
  try {
    mQueue.push_back({inPath, std::move(inEntry), inNamed, std::move(inOutput)});
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  try {
    mQueued.insert(mQueue.back().mPath);
  } catch (const std::bad_alloc&) {
    mQueue.pop_back();
    LmThrow(km_MemoryErr);
  }
  if (IsGIFName(inPath)) ++mQueuedGIFs;
}

PfFolderRef MizerBrain::OpenQueuedFolder(const std::string& inPath) {
  std::weak_ptr<const PfFolder>& known = mFolders[inPath];
  if (PfFolderRef folder = known.lock()) return folder;
  PfFolderRef folder;
  // A folder that cannot be opened now (missing, or too many open) is
  // opened at its file's turn, which then says why it fails.
  if (PfOpenFolder(inPath.c_str(), &folder) == 0) known = folder;
  // Folders no queued path is in any more are forgotten now and then.
  if (mFolders.size() > 2 * mQueue.size() + 64) {
    std::erase_if(mFolders, [](const auto& inKnown) { return inKnown.second.expired(); });
  }
  return folder;
}

uint32_t MizerBrain::AddFolder(const char* inPath, int* outError,
                               const MizerOutputFolder& inOutput) {
  const std::string_view path(inPath);
  int ignored = 0;
  int& error = outError != nullptr ? *outError : ignored;
  error = 0;
  if (path.empty()) return 0;
  try {
    if (PfEndsWithSeparator(path)) {
      // Opened once: what it holds is listed and later changed through this
      // one folder, whatever becomes of the path meanwhile.
      PfFolderRef folder;
      error = PfOpenFolder(inPath, &folder);
      if (error != 0) return 0;
      std::vector<PfFolderEntry> entries;
      error = PfListFolder(*folder, &entries);
      if (error != 0) return 0;
      return AddFolderFiles(folder, std::move(entries), inOutput);
    }
    // A path naming one file; without a folder it is taken from "./".
    const std::string file = PfHasFolder(path) ? std::string(path) : PfJoinPath(".", path);
    const PfFolderEntry::Kind kind = PfKindOf(file.c_str());
    if (kind == PfFolderEntry::kMissing || kind == PfFolderEntry::kFolder) return 0;
    AddPath(file.c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

uint32_t MizerBrain::AddFolderFiles(const PfFolderRef& inFolder,
                                    std::vector<PfFolderEntry> inEntries,
                                    const MizerOutputFolder& inOutput) {
  try {
    std::vector<std::string> names;
    for (PfFolderEntry& entry : inEntries) {
      if (entry.mKind == PfFolderEntry::kFile) names.push_back(std::move(entry.mName));
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      const std::string file = PfJoinPath(PfFolderPath(*inFolder), name);
      const PfPlace output = inOutput ? PfPlace{*inOutput, name} : PfPlace();
      Enqueue(file.c_str(), {inFolder, std::move(name)}, false, output);
    }
    return static_cast<uint32_t>(names.size());
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

void MizerBrain::Run() {
  if (mBusy) return;
  if (mQuit) {
    mUI.EndEventLoop();
    return;
  }
  mCancel = false;
  if (mQueue.empty() && !Feed()) return;
  mUI.RunStarted();
  mBusy = true;
  mCancel = false;
  mQuit = false;
  if (mKeepRecord) {
    mRecord = OpenRecord();
    TellRecordNotes();
  }
  mRecordBroken = false;
  mRecordWarned = false;
  mRunEnd = MizerRunEnd();
  mTotals.mRunFile = 0;
  mRunTaken = 0;
  if (mJobs > 1) {
    RunJobs();
  } else {
    // Threads lent to the optimiser inside each file; without them (none can
    // be made) it works alone.
    TwContext context = mEngineContext;
    std::unique_ptr<MizerWorkers> fileWorkers;
    if (mFileThreads > 1) {
      try {
        fileWorkers.reset(LmNew<MizerWorkers>(mFileThreads - 1));
        context.mRunner = fileWorkers.get();
      } catch (const LmErrorCode&) {
      }
    }
    // Paths added inside the pumps of a file join this run.
    while (!mQueue.empty() || Feed()) {
      const Queued queued = TakeFirst();
      if (!ProcessQueued(queued.mPath, nullptr, [&] { ProcessFile(queued, context); })) {
        mRunEnd.mCancelled = true;
        DiscardQueue();
        mCancel = false;
        break;
      }
    }
  }
  mLog.CloseLog();
  mRecord.reset();
  TellRecordNotes();
  mStaleTemporaries = MizerStaleTemporaries();  // the next run lists the folders afresh
  mBusy = false;
  mUI.RunEnded(mRunEnd);
}

bool MizerBrain::ProcessQueued(const std::string& inPath, const PfPlace* inFile,
                               const std::function<void()>& inStep) {
  mThisFile = PfPlace();
  try {
    inStep();
  } catch (const LmErrorCode& error) {
    if (error.GetCode() == km_UserCancelErr) return false;
    // Any other failure skips the file without a message or a log record.
    const PfPlace& file = inFile != nullptr ? *inFile : mThisFile;
    TellFileDone({inPath.c_str(), TwOutcome::kFailed, mTotals.mFileOldSize,
                  file.mFolder ? GetFileSize(file) : 0, error.GetCode(), error.GetSubCode(),
                  nullptr});
    return true;
  }
  return !mCancel;
}

MizerBrain::Preparation MizerBrain::Prepare(const Queued& inQueued, bool inMeasure) {
  Preparation preparation;
  const char* const path = inQueued.mPath.c_str();
  if (IsBackupName(path)) {
    preparation.mKind = Preparation::kBackup;
    return preparation;
  }
  if (!IsGIFName(path)) return preparation;
  preparation.mKind = Preparation::kUnusable;
  TwFile& file = preparation.mFile;
  try {
    file.mPath = inQueued.mPath;
    file.mEntry = inQueued.mEntry;
    file.mOutput = inQueued.mOutput;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  if (!file.mEntry.mFolder) {
    // Its folder could not be opened when it was queued.
    if (const int error = PfPlaceOf(path, &file.mEntry)) {
      preparation.mError = error;
      return preparation;
    }
  }
  const PfLocation found =
      PfLocateFile(file.mEntry, inQueued.mNamed ? PfLinks::kFollow : PfLinks::kFollowTrusted);
  if (found.mKind == PfLocation::kUntrusted) {
    preparation.mKind = Preparation::kUntrusted;
    return preparation;
  }
  if (found.mKind == PfLocation::kFailed) {
    preparation.mError = found.mError;
    return preparation;
  }
  file.mFile = found.mFile;
  // What an interrupted earlier run left beside the file goes first.
  if (!IsDryRun()) mStaleTemporaries.RemoveFor(file);
  preparation.mKind = Preparation::kGIF;
  if (inMeasure) Measure(&preparation);
  return preparation;
}

void MizerBrain::Measure(Preparation* ioPreparation) const {
  const TwFile& file = ioPreparation->mFile;
  PfIdentity identity;
  const int error = PfIdentifyFile(file.mFile, &identity);
  ioPreparation->mKind = Preparation::kUnusable;
  ioPreparation->mError = error;
  ioPreparation->mSize = 0;
  if (error != 0 || identity.mSize == 0) return;
  if (identity.mSize > UINT32_MAX) {
    ioPreparation->mKind = Preparation::kRefused;
    ioPreparation->mReason = kMizerTooLargeReason;
    return;
  }
  ioPreparation->mSize = uint32_t(identity.mSize);
  // A backup that could not be named would stop the file from being written;
  // a file whose result goes elsewhere is not backed up.
  if (!file.HasOutput() && mPrefs.Read(kPrefBackup) != 0 &&
      !PfNameFits(*file.mEntry.mFolder, BackupNameOf(file.mEntry.mName))) {
    ioPreparation->mKind = Preparation::kRefused;
    ioPreparation->mReason = kMizerBackupNameReason;
    return;
  }
  ioPreparation->mKind = Preparation::kGIF;
}

bool MizerBrain::SkipOther(const char* inPath, const Preparation& inPreparation) {
  switch (inPreparation.mKind) {
    case Preparation::kBackup:
      mUI.FileSkipped(inPath, MizerSkip::kBackup);
      PumpMessages();
      return true;
    case Preparation::kOther: mUI.FileSkipped(inPath, MizerSkip::kNotGIF); return true;
    case Preparation::kUntrusted: mUI.FileSkipped(inPath, MizerSkip::kUntrustedLink); return true;
    default: return false;
  }
}

bool MizerBrain::Announce(const char* inPath, const Preparation& inPreparation) {
  // The figures count every GIF.
  mTotals.mFileSavedBytes = 0;
  ++mTotals.mDateFiles;
  ++mAddedFiles;
  ++mTotals.mRunFile;
  mTotals.mRunFound = std::max(mTotals.mRunFile, mRunTaken + mQueuedGIFs);
  mUI.FileStarted(inPath, mTotals);
  if (inPreparation.mKind == Preparation::kUnusable) {
    // Empty (no error), or not opened, for the reason the platform gives:
    // one that another program holds is in use, not unreadable.
    const int error = inPreparation.mError;
    if (error == EBUSY) {
      TellFileDone({inPath, TwOutcome::kBusy, 0, 0, km_NoErr, 0, nullptr});
      return false;
    }
    TellFileDone({inPath, TwOutcome::kUnreadable, 0, 0,
                  error == 0 ? km_NoErr : LmOpenErrnoToCode(error), error, nullptr});
    return false;
  }
  if (inPreparation.mKind == Preparation::kRefused) {
    TellFileDone({inPath, TwOutcome::kRefused, 0, 0, km_NoErr, 0, inPreparation.mReason});
    return false;
  }
  mTotals.mFileOldSize = inPreparation.mSize;
  mUI.FileMeasured(inPreparation.mSize);
  return true;
}

void MizerBrain::ProcessFile(const Queued& inQueued, const TwContext& inContext) {
  const char* const path = inQueued.mPath.c_str();
  const Preparation preparation = Prepare(inQueued, true);
  if (SkipOther(path, preparation)) return;
  mThisFile = preparation.mFile.mFile;
  if (!Announce(path, preparation)) return;
  if (PumpMessages()) LmThrow(km_UserCancelErr);
  Report(path, preparation.mSize, Optimise(preparation.mFile, preparation.mSize, inContext));
}

TwResult MizerBrain::Optimise(const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
  // The record knows the file by the bytes it holds now.
  const auto digestOfFile = [](const PfPlace& inPlace, uint32_t inExpectedSize,
                               MizerDigest* outDigest) {
    std::vector<uint8_t> bytes;
    PfIdentity identity;
    if (PfReadFile(inPlace, &bytes, &identity) != 0 || bytes.size() != inExpectedSize) {
      return false;
    }
    *outDigest = MizerSha256(bytes.data(), bytes.size());
    return true;
  };
  MizerDigest digest;
  // The record knows a file by the quality it was written with too; the
  // engine works with the quality read here.
  const TwQuality quality = inContext.mQuality ? inContext.mQuality() : MizerReadQuality(mPrefs);
  TwContext context = inContext;
  context.mQuality = [quality] { return quality; };
  const std::string qualityName = MizerQualityName(quality);
  if (mRecord && !mForce && digestOfFile(inFile.mFile, inSize, &digest) &&
      mRecord->HoldsAs(digest, inSize, qualityName)) {
    // An output gets the file as it is all the same.
    TwResult known{TwOutcome::kAlreadyOptimised, inSize, km_NoErr, {}};
    if (inFile.HasOutput()) {
      known = TwCopyToOutput(inFile, inSize, context);
      if (known.mOutcome == TwOutcome::kUnchanged) known.mOutcome = TwOutcome::kAlreadyOptimised;
    }
    known.mQuality = quality;
    return known;
  }
  TwResult result = mEngine(inFile, inSize, context);
  result.mQuality = quality;
  const PfPlace& written = inFile.HasOutput() ? inFile.mOutput : inFile.mFile;
  if (mRecord && !IsDryRun() && !mRecordBroken && result.mOutcome == TwOutcome::kSmaller &&
      digestOfFile(written, result.mSize, &digest) &&
      !mRecord->AddAs(digest, result.mSize, qualityName)) {
    mRecordBroken = true;  // Report warns once; the run goes on without adding
  }
  return result;
}

std::unique_ptr<MizerRecord> MizerBrain::OpenRecord() {
  // A dry run only reads the record, and creates no folder for it. What the
  // record says from a worker waits for the interface's thread.
  return OpenSqliteRecord(RecordPath(!IsDryRun()), IsDryRun(), [this](const std::string& inText) {
    const std::lock_guard<std::mutex> lock(mRecordNotesMutex);
    mRecordNotes.push_back(inText);
  });
}

void MizerBrain::TellRecordNotes() {
  std::vector<std::string> notes;
  {
    const std::lock_guard<std::mutex> lock(mRecordNotesMutex);
    notes.swap(mRecordNotes);
  }
  for (const std::string& note : notes) {
    mUI.ShowMessage(kRecordCaption, note.c_str(), MizerUI::kIconError);
  }
}

std::string MizerBrain::RecordPath(bool inCreateFolder) {
  try {
    return PfJoinPath(GetDataFolder(inCreateFolder), "optimised.sqlite3");
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

void MizerBrain::Report(const char* inPath, uint32_t inSize, const TwResult& inResult) {
  TellRecordNotes();
  if (mRecordBroken && !mRecordWarned) {
    mRecordWarned = true;
    mUI.ShowMessage(kRecordCaption,
                    "the record of optimised files cannot be written to; the files optimised "
                    "from now on in this run are not in it",
                    MizerUI::kIconError);
  }
  const std::tm now = UtcNow();
  const uint32_t newSize = inResult.mSize;
  const char* reason = inResult.mReason.empty() ? nullptr : inResult.mReason.c_str();
  if (inResult.mOutcome == TwOutcome::kSmaller && newSize < inSize) {
    AddSaved(newSize);
    if (!IsDryRun()) mLog.WriteLog(FormatChangedRecord(now, inPath, inSize, newSize));
    TellFileDone({inPath, TwOutcome::kSmaller, inSize, newSize, km_NoErr, 0, nullptr, inResult});
  } else {
    // Whatever kept the file as it was, the record says it is unchanged, as
    // the design's panel and log have one word for it.
    const std::string record = FormatUnchangedRecord(now, inPath);
    if (!IsDryRun() && mPrefs.Read(kPrefLogAll) != 0) mLog.WriteLog(record);
    const TwOutcome outcome =
        inResult.mOutcome == TwOutcome::kSmaller ? TwOutcome::kUnchanged : inResult.mOutcome;
    TellFileDone(
        {inPath, outcome, inSize, newSize, inResult.mError, inResult.mSubError, reason, inResult});
  }
  PumpMessages();
}

// ---- Several files at once ------------------------------------------------

namespace {

// The file found for a path, for telling when two paths name one file.
struct FileIdentity {
  PfIdentity mIdentity;
  bool mKnown = false;

  static FileIdentity Of(const PfPlace& inFile) {
    FileIdentity identity;
    identity.mKnown = PfIdentifyFile(inFile, &identity.mIdentity) == 0;
    return identity;
  }
  bool Same(const FileIdentity& inOther) const {
    return mKnown && inOther.mKnown && mIdentity.IsSameFile(inOther.mIdentity);
  }
};

// Paths taken from the queue ahead of the oldest one not yet reported, per
// thread: enough for the threads not to wait for one long file.
constexpr size_t kJobsAheadPerThread = 4;
// How often the events are pumped while the oldest file is being optimised.
constexpr std::chrono::milliseconds kPumpInterval(50);

}  // namespace

// What a worker finds for a GIF: what measuring it found, and what the
// optimiser made of it (a result, or the error it raised).
struct MizerBrain::JobResult {
  Preparation mMeasured;
  TwResult mResult;
  std::unique_ptr<LmErrorCode> mFailure;
};

struct MizerBrain::Job {
  Queued mQueued;
  Preparation mPreparation;
  std::unique_ptr<LmErrorCode> mFailure;  // raised while preparing
  FileIdentity mIdentity;                 // of a GIF by its name
  std::future<JobResult> mResult;         // of a GIF given to the workers
  MizerWorkers::Started mStarted;
  bool mCancelled = false;  // the run ended before the file was given to the workers
};

struct MizerBrain::JobRun {
  JobRun(uint32_t inThreads, const TwContext& inContext)
      : mContext(inContext), mWorkers(inThreads) {
    mContext.mPixelBudget = &mBudget;
    // A worker whose file is done, with no other file to take, helps with
    // the files in progress.
    mContext.mRunner = &mWorkers;
  }
  // No more files start: those not started are withdrawn, and those waiting
  // for their pixels give up.
  void End() {
    mEnding = true;
    mWorkers.Withdraw();
    mBudget.Close();
  }

  // The budget and the context outlive the workers, which use them.
  TwPixelBudget mBudget;
  TwContext mContext;  // the driver's, with the budget and the workers
  MizerWorkers mWorkers;
  std::deque<Job> mJobs;  // oldest first
  bool mEnding = false;
};

void MizerBrain::RunJobs() {
  JobRun run(mJobs, mEngineContext);
  // Paths added inside the pumps join this run.
  for (;;) {
    if (run.mEnding || run.mJobs.size() >= kJobsAheadPerThread * mJobs ||
        (mQueue.empty() && !Feed())) {
      // An ending run reports no file after the first the workers did not start.
      const Job* oldest = run.mJobs.empty() ? nullptr : &run.mJobs.front();
      if (oldest == nullptr || (run.mEnding && oldest->mStarted && !*oldest->mStarted)) break;
      FinishOldest(run);
    } else {
      StartJob(run);
    }
  }
  mRunEnd.mCancelled = run.mEnding;
  DiscardQueue();
  mCancel = false;
}

void MizerBrain::StartJob(JobRun& ioRun) {
  Job job;
  job.mQueued = TakeFirst();
  // The file is measured by the worker, just before it is optimised.
  try {
    job.mPreparation = Prepare(job.mQueued, false);
  } catch (const LmErrorCode& error) {
    job.mFailure = std::make_unique<LmErrorCode>(error);
  }
  if (!job.mFailure && job.mPreparation.mKind == Preparation::kGIF) {
    // A file that another path taken names waits until that one is done, and
    // is measured as it is then.
    job.mIdentity = FileIdentity::Of(job.mPreparation.mFile.mFile);
    const auto taken = [&] {
      return std::any_of(ioRun.mJobs.begin(), ioRun.mJobs.end(),
                         [&](const Job& inOther) { return inOther.mIdentity.Same(job.mIdentity); });
    };
    while (!ioRun.mEnding && taken()) FinishOldest(ioRun);
    if (ioRun.mEnding) return;
    GiveToWorkers(ioRun, job);
  }
  ioRun.mJobs.push_back(std::move(job));
}

void MizerBrain::GiveToWorkers(JobRun& ioRun, Job& ioJob) {
  // As with one file at a time, the user may cancel before the optimiser
  // starts: the file is then shown and counted, and the run ends.
  if (PumpMessages()) {
    ioJob.mCancelled = true;
    ioRun.End();
    return;
  }
  const auto task = std::make_shared<std::packaged_task<JobResult()>>(
      [this, &ioRun, preparation = ioJob.mPreparation] {
        JobResult result;
        result.mMeasured = preparation;
        Measure(&result.mMeasured);
        if (result.mMeasured.mKind != Preparation::kGIF) return result;
        try {
          result.mResult = Optimise(result.mMeasured.mFile, result.mMeasured.mSize, ioRun.mContext);
        } catch (const LmErrorCode& error) {
          result.mFailure = std::make_unique<LmErrorCode>(error);
        }
        return result;
      });
  ioJob.mResult = task->get_future();
  ioJob.mStarted = ioRun.mWorkers.Give([task] { (*task)(); });
}

void MizerBrain::FinishOldest(JobRun& ioRun) {
  Job& job = ioRun.mJobs.front();
  std::future<JobResult>& future = job.mResult;
  if (future.valid()) {
    // A cancel ends the run at once: files waiting for their pixels do not
    // wait for the files in progress.
    while (future.wait_for(kPumpInterval) == std::future_status::timeout) {
      if (PumpMessages()) ioRun.End();
    }
  }
  const PfPlace& file = job.mPreparation.mFile.mFile;
  const bool goOn = ProcessQueued(job.mQueued.mPath, file.mFolder ? &file : nullptr, [&] {
    const char* const path = job.mQueued.mPath.c_str();
    if (job.mFailure) throw *job.mFailure;
    if (SkipOther(path, job.mPreparation)) return;
    JobResult result;
    if (job.mPreparation.mKind != Preparation::kGIF) {
      result.mMeasured = job.mPreparation;  // not found: never given to the workers
    } else if (job.mCancelled) {
      result.mMeasured = job.mPreparation;
      Measure(&result.mMeasured);
    } else {
      result = future.get();
    }
    if (!Announce(path, result.mMeasured)) return;
    if (job.mCancelled) LmThrow(km_UserCancelErr);
    if (result.mFailure) throw *result.mFailure;
    Report(path, result.mMeasured.mSize, result.mResult);
  });
  if (!goOn) ioRun.End();
  ioRun.mJobs.pop_front();
}

void MizerBrain::TellFileDone(const MizerFileResult& inResult) {
  bool optimised = false;
  switch (inResult.mStatus) {
    case TwOutcome::kSmaller: ++mRunEnd.mSmaller, optimised = true; break;
    case TwOutcome::kUnchanged: ++mRunEnd.mUnchanged, optimised = true; break;
    case TwOutcome::kAlreadyOptimised: ++mRunEnd.mAlreadyOptimised, optimised = true; break;
    case TwOutcome::kUnreadable: ++mRunEnd.mUnreadable; break;
    case TwOutcome::kChanged:
    case TwOutcome::kBusy:
    case TwOutcome::kRefused: ++mRunEnd.mLeft; break;
    default: ++mRunEnd.mFailed; break;
  }
  if (!optimised && mRunEnd.mNotOptimised.size() < kMizerRunEndNames) {
    try {
      mRunEnd.mNotOptimised.push_back(inResult.mPath);
    } catch (const std::bad_alloc&) {
      // Out of memory: the name is left out of the run's end, the file is told.
    }
  }
  mUI.FileDone(inResult);
}

void MizerBrain::Pause() { mUI.Paused(); }

void MizerBrain::Cancel() { mCancel = true; }

void MizerBrain::RequestQuit() {
  mQuit = true;
  mCancel = true;
}

bool MizerBrain::PumpMessages() {
  mUI.PumpEvents();
  return mCancel;
}

uint32_t MizerBrain::CountQueuedGIFs() const { return mQueuedGIFs; }

MizerBrain::Queued MizerBrain::TakeFirst() {
  if (IsGIFName(mQueue.front().mPath.c_str())) {
    --mQueuedGIFs;
    ++mRunTaken;
  }
  mQueued.erase(mQueue.front().mPath);
  Queued first = std::move(mQueue.front());
  mQueue.pop_front();
  return first;
}

void MizerBrain::DiscardQueue() {
  mQueued.clear();
  mQueue.clear();
  mQueuedGIFs = 0;
  mFolders.clear();
}

void MizerBrain::AddSaved(uint32_t inNewSize) {
  const uint32_t old = mTotals.mFileOldSize;
  const uint32_t kept = std::min(inNewSize, old);
  mTotals.mFileSavedBytes = (kept == 0 || old == 0) ? 0 : old - kept;
  mTotals.mBatchSavedBytes += mTotals.mFileSavedBytes;
  mTotals.mBatchOldBytes += old;
  mTotals.mDateSavedBytes += mTotals.mFileSavedBytes;
  mRunEnd.mSavedBytes += mTotals.mFileSavedBytes;
  mAddedBytes += mTotals.mFileSavedBytes;
  mUI.FileSaved(mTotals);
}
