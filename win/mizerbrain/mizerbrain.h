// The batch driver: a first-in, first-out queue of paths, worked through one
// file after another on every tick of the user interface, with the running
// totals, the log and the backups the optimiser asks for.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mizerlog.h"
#include "mizerprefs.h"
#include "mizerrecord.h"
#include "mizerstale.h"
#include "mizerui.h"
#include "pfidentity.h"
#include "twopt.h"

class MizerUI;
struct PfFolderEntry;

// Where the files of a folder put their results: nothing, in place (the
// default); a folder, in that folder under their own names (see
// TwFile::mOutput), a null one in a dry run where it does not exist yet.
using MizerOutputFolder = std::optional<PfFolderRef>;

// The optimiser as the driver calls it: the file and its current size, and
// what the engine needs of the driver (the backup, the settings) in; what
// became of the file out. Failures of saving are raised as LmErrorCode.
using MizerEngine =
    std::function<TwResult(const TwFile& inFile, uint32_t inSize, const TwContext& inContext)>;

// The optimiser engine itself.
inline const MizerEngine kMizerOptimiser = [](const TwFile& inFile, uint32_t inSize,
                                              const TwContext& inContext) {
  return OptimizeGIF(inFile, inSize, inContext);
};

class MizerBrain {
 public:
  // Loads the totals to date (kPrefBytesSaved, kPrefFilesProcessed) and fills the
  // progress display. The new driver is the one that Get returns.
  explicit MizerBrain(MizerUI& inUI, MizerPrefs inPrefs = MizerPrefs(),
                      MizerEngine inEngine = kMizerOptimiser);
  // Closes the log, drops the queue and adds what this driver did to the
  // totals to date as they are stored now.
  ~MizerBrain();
  MizerBrain(const MizerBrain&) = delete;
  MizerBrain& operator=(const MizerBrain&) = delete;

  // The process's one driver, or null when none exists.
  static MizerBrain* Get();

  // Queues a copy of inPath, a path the user named, unless an equal path
  // (byte for byte) is queued. Its folder is opened now, and the file is
  // looked up in that folder when its turn comes; a link there is followed.
  // Raises code 2 (km_MemoryErr) when the copy cannot be made.
  // With inOutput (a name), its result goes there and the file stays as it is.
  void AddPath(const char* inPath, PfPlace inOutput = PfPlace());
  // Queues the regular files of one folder level when inPath ends with "/";
  // any other inPath names one file, queued when it exists and is not a
  // folder, as "./" and its name when no folder is given. Subfolders are
  // passed over; nothing is reported.
  // The regular files of a folder are queued in the byte order of their
  // names, each to be looked up in the folder opened now. A link among them
  // is followed only when the running user owns it, or its owner owns the
  // file it names; another is skipped (MizerSkip::kUntrustedLink). Returns
  // how many files were found (queued now or before); a folder that cannot
  // be opened or listed gives the error number in outError, when given.
  // The files' results go to inOutput when it is given.
  uint32_t AddFolder(const char* inPath, int* outError = nullptr,
                     const MizerOutputFolder& inOutput = std::nullopt);
  // Queues the regular files among inEntries, the listing of the open folder
  // inFolder, as AddFolder queues those of a folder it opened, their results
  // going to inOutput when it is given; returns how many.
  uint32_t AddFolderFiles(const PfFolderRef& inFolder, std::vector<PfFolderEntry> inEntries,
                          const MizerOutputFolder& inOutput);
  // Asked for more paths whenever the queue of a run has run dry, before the
  // run ends: it queues some and returns true, or has no more (false).
  void SetFeeder(std::function<bool()> inFeeder) { mFeeder = std::move(inFeeder); }
  // Results written to an output never replace a file that inProtected
  // names (an input of the run); the file optimised itself is never replaced.
  void SetProtected(std::function<bool(const PfIdentity& inFound)> inProtected) {
    mEngineContext.mProtected = std::move(inProtected);
  }

  // How many worker threads a run has in all (0 counts as 1): each optimises
  // a file of its own, and those without one (one file left, or the tail of
  // the queue) work inside the files in progress. Whatever the number, the
  // files are shown, logged, added to the totals and reported in the order of
  // the queue, each file's bytes are the same, and a file that two queued
  // paths name is optimised by one at a time. Together the files in progress
  // hold no more decoded pixels than MAXPIXELS allows one file. With 1, the
  // default, the optimiser runs on the calling thread between the pumps, as
  // the desktop program has it.
  void SetJobs(uint32_t inJobs) { mJobs = inJobs == 0 ? 1 : inJobs; }
  // With one job: the threads that optimise each file, the calling thread
  // among them (0 counts as 1, the default). The files are still taken one
  // at a time on the calling thread, between the pumps.
  void SetFileThreads(uint32_t inThreads) { mFileThreads = inThreads == 0 ? 1 : inThreads; }
  // A dry run: every file is optimised in memory, shown and reported, and
  // nothing is written: no file, backup, log record, record of optimised
  // files or totals to date.
  void SetDryRun(bool inDryRun) { mEngineContext.mDryRun = inDryRun; }
  bool IsDryRun() const { return mEngineContext.mDryRun; }
  // Runs keep the record of optimised files (RecordPath): a GIF whose bytes
  // Trimwise wrote is reported kAlreadyOptimised and left alone (shown and
  // logged as unchanged), unless inForce; every file the optimiser writes is
  // added. The record is opened once per run. Off by default.
  void KeepRecord(bool inKeep, bool inForce = false) {
    mKeepRecord = inKeep;
    mForce = inForce;
  }
  // The record's database: "optimised.sqlite3" in the data folder, which is
  // created unless inCreateFolder is false.
  static std::string RecordPath(bool inCreateFolder = true);

  // Called on every tick: unless a run is in progress, works through the
  // whole queue (or ends the event loop after a close request).
  void Run();
  // A path taken from the queue: as the user or a folder named it, where it
  // is (its folder opened when it was queued; null until the file's turn
  // when no more folders could be held open), and whether the user named it.
  struct Queued {
    std::string mPath;
    PfPlace mEntry;
    bool mNamed = true;
    PfPlace mOutput;  // where its result goes, when it has a name
  };
  // The job for one queued path: GIF files by name (not backups) are counted,
  // shown, optimised, added to the totals and logged. The run's cancel test
  // raises code 3 (km_UserCancelErr); the optimiser's errors pass through.
  // The optimiser is handed inContext.
  void ProcessFile(const Queued& inQueued, const TwContext& inContext);

  // The modal pause message; returns when the user goes on.
  void Pause();
  // Ends the run in progress after the current file.
  void Cancel();
  // Ends the run in progress, then the program at the next idle tick.
  void RequestQuit();
  // Handles all pending user-interface events; returns the cancel flag.
  bool PumpMessages();

  bool IsBusy() const { return mBusy; }
  // How many queued paths the run will optimise by their names.
  uint32_t CountQueuedGIFs() const;
  MizerLog& GetLog() { return mLog; }
  const MizerPrefs& GetPrefs() const { return mPrefs; }

 private:
  Queued TakeFirst();
  void DiscardQueue();
  // Queues inPath at inEntry unless an equal path is queued.
  void Enqueue(const char* inPath, PfPlace inEntry, bool inNamed, PfPlace inOutput);
  // Asks the feeder for more paths; false when there are none.
  bool Feed() { return mFeeder && mFeeder(); }
  // The folder at inPath, shared by the queued paths in it.
  PfFolderRef OpenQueuedFolder(const std::string& inPath);
  // How a queued path is handled, as far as it is known before its file is
  // optimised: the file found and its size for a GIF.
  struct Preparation {
    enum Kind {
      kOther,      // not a GIF by its name
      kBackup,     // a backup by its name
      kUntrusted,  // a link found in a folder that is not followed
      kUnusable,   // no regular file, an empty one, or one another program holds: mError (0
                   // when it is empty, EBUSY when it is held)
      kRefused,    // left alone before it is read: mReason
      kGIF,
    } mKind = kOther;
    uint32_t mSize = 0;
    int mError = 0;
    const char* mReason = nullptr;
    TwFile mFile;
  };
  // A file taken from the queue while others are being optimised, and what
  // the workers make of it.
  struct Job;
  struct JobResult;

  // Runs inStep, the handling of the queued inPath; false when the run has to
  // end because the user cancelled. Other failures are reported for the file,
  // whose size afterwards inFile gives when it was found.
  bool ProcessQueued(const std::string& inPath, const PfPlace* inFile,
                     const std::function<void()>& inStep);
  // Finds the file of a queued GIF, removes what an interrupted earlier run
  // left beside it and, with inMeasure, reads its size; no display.
  Preparation Prepare(const Queued& inQueued, bool inMeasure);
  // Measures the file found: its size, or why it cannot be optimised.
  void Measure(Preparation* ioPreparation) const;
  // Reports a path that is no GIF to optimise; false when it is one.
  bool SkipOther(const char* inPath, const Preparation& inPreparation);
  // Shows and counts a GIF; false (reported) when it is empty, unreadable or
  // refused.
  bool Announce(const char* inPath, const Preparation& inPreparation);
  // What became of the GIF inFile of inSize bytes: the record's answer, or
  // the optimiser's with inContext (then added to the record when it wrote
  // the file).
  TwResult Optimise(const TwFile& inFile, uint32_t inSize, const TwContext& inContext);
  // The figures, the log record and the report of an optimised file.
  // inSize is the size before, inResult what the optimiser made of the file.
  void Report(const char* inPath, uint32_t inSize, const TwResult& inResult);
  // The record for the run that starts, or null; warns on the user interface.
  std::unique_ptr<MizerRecord> OpenRecord();
  // Shows what the record said since the last look.
  void TellRecordNotes();

  // A run with several files optimised at once: the workers, what they
  // share, and the files taken from the queue that are not reported yet.
  struct JobRun;
  void RunJobs();
  // Takes the next queued path into a job; a GIF goes to the workers.
  void StartJob(JobRun& ioRun);
  // Gives the job's file to the workers, unless the user cancels first.
  void GiveToWorkers(JobRun& ioRun, Job& ioJob);
  // Reports the oldest job; the run ends when the user has cancelled.
  void FinishOldest(JobRun& ioRun);
  // Tells the interface how a file fared, and counts it for the run's end.
  void TellFileDone(const MizerFileResult& inResult);
  // Adds what the file in progress saved, now inNewSize bytes, to the totals.
  void AddSaved(uint32_t inNewSize);

  MizerUI& mUI;
  const MizerPrefs mPrefs;
  const MizerEngine mEngine;
  // What the optimiser is handed: backups and cropping as this driver's
  // settings say, read at each use, and whether this is a dry run.
  TwContext mEngineContext;
  bool mKeepRecord;
  bool mForce;
  std::unique_ptr<MizerRecord> mRecord;  // during a run that keeps the record
  std::atomic<bool> mRecordBroken;       // the record took no new file in this run
  bool mRecordWarned;                    // and the user has been told
  std::mutex mRecordNotesMutex;
  std::vector<std::string> mRecordNotes;  // what the record said, not shown yet

  uint32_t mJobs;
  uint32_t mFileThreads;
  bool mCancel;
  bool mQuit;
  MizerLog mLog;
  std::deque<Queued> mQueue;
  std::function<bool()> mFeeder;
  std::unordered_set<std::string_view> mQueued;  // the queued paths, for the duplicate test
  uint32_t mQueuedGIFs = 0;                      // the queued paths named as GIF files
  uint32_t mRunTaken = 0;                        // and those this run has taken from the queue
  // The folders of queued paths by the path they were opened by, while any
  // queued path is in them.
  std::unordered_map<std::string, std::weak_ptr<const PfFolder>> mFolders;
  bool mBusy;
  MizerRunEnd mRunEnd;                      // of the run in progress
  MizerStaleTemporaries mStaleTemporaries;  // of the folders this run came to
  PfPlace mThisFile;                        // the file of the path being handled, once it is found
  // The totals to date as shown: as loaded, and this program's.
  MizerTotals mTotals;
  uint32_t mAddedBytes = 0;  // this program's share of them, added to the store at the end
  uint32_t mAddedFiles = 0;

  static std::atomic<MizerBrain*> sTheBrain;
};
