/*
 * Works through a queue of paths, hands each GIF to the engine and reports the bytes saved to the
 * interface and the log. AddPath and AddFolder fill the queue, and Run empties it one file at a
 * time on the calling thread. Events are pumped around each file, so commands can arrive in the
 * middle of a run; Cancel and RequestQuit therefore only set flags, which are looked at after a
 * pump. The batch and to-date totals outlive a run, and the to-date ones are stored by the
 * destructor.
 */
#include "mizerbrain.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>

#include "lmerrorcode.h"
#include "mizerfiles.h"
#include "mizertext.h"
#include "mizerui.h"

std::atomic<MizerBrain*> MizerBrain::sTheBrain{nullptr};

namespace {

std::tm UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  return parts;
}

// The percent sign is passed as character 37 through %c, which keeps it out of the format string.
std::string PercentText(uint32_t inSaved, uint32_t inBase) {
  return MizerFormat("%3.1f%c", MizerPercent(inSaved, inBase), 37);
}

}  // namespace

MizerBrain::MizerBrain(MizerUI& inUI, MizerPrefs inPrefs, MizerEngine inEngine)
    : mUI(inUI),
      mPrefs(std::move(inPrefs)),
      mEngine(std::move(inEngine)),
      mCancel(false),
      mQuit(false),
      mLog(mUI, mPrefs),
      mBusy(false),
      mThisOldSize(0),
      mBatchOldBytes(0),
      mThisSavedBytes(0),
      mBatchSavedBytes(0),
      mDateSavedBytes(0),
      mDateFilesProcessed(0) {
  mPrefs.ReadInt(kPrefBytesSaved, &mDateSavedBytes);
  mPrefs.ReadInt(kPrefFilesProcessed, &mDateFilesProcessed);
  if (mUI.HasProgress()) {
    mUI.SetText(kIdFilesToDate,
                MizerFormat("%u Files processed to date.", mDateFilesProcessed).c_str());
    mUI.SetText(kIdDateSaved, MizerFormat("%u bytes saved", mDateSavedBytes).c_str());
    mUI.SetText(kIdBatchSaved, MizerFormat("%u bytes saved", mBatchSavedBytes).c_str());
    mUI.SetText(kIdBatchPercent, MizerFormat("0.0%c", 37).c_str());
  }
  // Published last, so that Get does not hand out a brain whose totals are still being loaded.
  sTheBrain.store(this);
}

MizerBrain::~MizerBrain() {
  MizerBrain* self = this;
  // Clears the pointer only if it still names this object; a brain created later stays registered.
  sTheBrain.compare_exchange_strong(self, nullptr);
  mLog.CloseLog();
  DiscardQueue();
  try {
    mPrefs.WriteInt(kPrefBytesSaved, mDateSavedBytes);
    mPrefs.WriteInt(kPrefFilesProcessed, mDateFilesProcessed);
  } catch (const LmErrorCode&) {
    // Out of memory at the very end: the figures of this program run are lost.
  }
}

MizerBrain* MizerBrain::Get() { return sTheBrain.load(); }

void MizerBrain::AddPath(const char* inPath) {
  // A path already waiting is dropped without an error. TakeFirst forgets a path as its turn
  // comes, so the same file can be queued again while it is being processed.
  if (mQueued.count(std::string_view(inPath)) != 0) return;
  std::string* copy = LmNew<std::string>(inPath);
  try {
    mQueued.insert(*copy);
  } catch (const std::bad_alloc&) {
    delete copy;
    LmThrow(km_MemoryErr);
  }
  try {
    mQueue.Append(copy);
  } catch (const LmErrorCode& error) {
    // Undoes the insertion, so that mQueued and mQueue hold the same paths even when the list
    // cannot grow.
    mQueued.erase(*copy);
    delete copy;
    LmRethrow(error);
  }
}

// A trailing '/' means a folder, whose regular files are added without going into subfolders;
// anything else is taken as one file. With "pics/", a file a.gif is queued as "pics/a.gif"; a bare
// "a.gif" becomes "./a.gif".
void MizerBrain::AddFolder(const char* inPath) {
  const std::string_view path(inPath);
  if (path.empty()) return;
  try {
    if (path.back() == '/') {
      std::error_code error;
      // An error ends the listing quietly, and the files added up to then stay queued.
      for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
           entry.increment(error)) {
        std::error_code typeError;
        if (!entry->is_regular_file(typeError)) continue;
        AddPath((std::string(path) + entry->path().filename().native()).c_str());
      }
      return;
    }
    // A path naming one file; without a folder it is taken from "./".
    const std::string file =
        path.find('/') == std::string_view::npos ? "./" + std::string(path) : std::string(path);
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) AddPath(file.c_str());
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

void MizerBrain::Run() {
  // A command dispatched by a pump may call Run again; the run in progress takes the new paths
  // itself.
  if (mBusy) return;
  // A quit asked for during a run first cancels that run; the next call to Run then ends the event
  // loop.
  if (mQuit) {
    mUI.EndEventLoop();
    return;
  }
  mCancel = false;
  if (mQueue.GetHead() == nullptr) return;
  EnableRunControls(true);
  mBusy = true;
  mCancel = false;
  mQuit = false;
  // Paths added inside the pumps of a file join this run.
  while (mQueue.GetHead() != nullptr) {
    const std::unique_ptr<std::string> path = TakeFirst();
    if (!ProcessQueued(*path)) {
      DiscardQueue();
      mCancel = false;
      break;
    }
  }
  mLog.CloseLog();
  mStaleTemporaries = MizerStaleTemporaries();  // the next run lists the folders afresh
  mBusy = false;
  EnableRunControls(false);
}

// Returns false only when the run must end. A failed file is reported and gives true, so the
// others still get their turn.
bool MizerBrain::ProcessQueued(const std::string& inPath) {
  try {
    ProcessFile(inPath.c_str());
  } catch (const LmErrorCode& error) {
    if (error.GetCode() == km_UserCancelErr) return false;
    // Any other failure skips the file without a message or a log record.
    mUI.FileDone({inPath.c_str(), MizerFileResult::kFailed, mThisOldSize,
                  GetFileSize(inPath.c_str()), error.GetCode(), error.GetSubCode()});
    return true;
  }
  // Catches a cancel that came too late to stop this file: its result stands, but no further file
  // starts.
  return !mCancel;
}

void MizerBrain::ProcessFile(const char* inPath) {
  // These are passed over, yet events are still pumped, so a long row of them can be cancelled.
  if (EndsWithNoCase(inPath, "BAK")) {
    PumpMessages();
    return;
  }
  if (!EndsWithNoCase(inPath, "GIF")) return;
  // What an interrupted earlier run left beside the file goes first.
  mStaleTemporaries.RemoveFor(inPath);
  // The figures count every GIF; only their display needs the progress dialog.
  ShowThisFile(0);
  CountFile();
  if (mUI.HasProgress()) mUI.SetText(kIdFileName, ShortenPath(inPath).c_str());

  const uint32_t size = GetFileSize(inPath);
  if (size == 0) {
    mUI.FileDone({inPath, MizerFileResult::kUnreadable, 0, 0, km_NoErr, 0});
    return;
  }
  mThisOldSize = size;
  if (mUI.HasProgress()) {
    mUI.SetText(kIdFileSize, MizerFormat("%u bytes unoptimized", size).c_str());
  }
  // The last chance to cancel before the engine gets the file. The file is already counted by now,
  // and ProcessQueued turns the error into the end of the run.
  if (PumpMessages()) LmThrow(km_UserCancelErr);

  const uint32_t newSize = mEngine(inPath, size);
  const std::tm now = UtcNow();
  if (newSize < size) {
    // Must come before the two additions, which both read the mThisSavedBytes it sets.
    ShowThisFile(newSize);
    AddToBatch();
    AddToDate();
    mLog.WriteLog(FormatChangedRecord(now, inPath, size, newSize));
    mUI.FileDone({inPath, MizerFileResult::kSmaller, size, newSize, km_NoErr, 0});
  } else {
    const std::string record = FormatUnchangedRecord(now, inPath);
    if (mPrefs.ReadIntOr(kPrefLogAll, 1) != 0) mLog.WriteLog(record);
    mUI.FileDone({inPath, MizerFileResult::kUnchanged, size, newSize, km_NoErr, 0});
  }
  PumpMessages();
}

// Called from within a pump, this holds up the run until ShowMessage returns.
void MizerBrain::Pause() {
  mUI.ShowMessage("OPERATION PAUSED", "Click 'OK' to continue...", MizerUI::kIconNone);
}

void MizerBrain::Cancel() { mCancel = true; }

void MizerBrain::RequestQuit() {
  mQuit = true;
  mCancel = true;
}

bool MizerBrain::PumpMessages() {
  mUI.PumpEvents();
  return mCancel;
}

// Uses the same name tests as ProcessFile. The file in progress is not included, as TakeFirst has
// already removed it.
uint32_t MizerBrain::CountQueuedGIFs() const {
  uint32_t count = 0;
  for (const LmListNode* node = mQueue.GetHead(); node != nullptr; node = node->mNext) {
    const char* path = static_cast<const std::string*>(node->mItem)->c_str();
    if (!EndsWithNoCase(path, "BAK") && EndsWithNoCase(path, "GIF")) ++count;
  }
  return count;
}

// Passes ownership of the string from the list to the caller. The queue must not be empty; both
// callers check the head first.
std::unique_ptr<std::string> MizerBrain::TakeFirst() {
  std::unique_ptr<std::string> path(static_cast<std::string*>(mQueue.GetItem(0)));
  mQueue.RemoveAt(0);
  mQueued.erase(*path);
  return path;
}

void MizerBrain::DiscardQueue() {
  while (mQueue.GetHead() != nullptr) TakeFirst();
}

void MizerBrain::EnableRunControls(bool inEnable) {
  if (mUI.HasProgress()) {
    mUI.EnableButton(kIdPauseButton, inEnable);
    mUI.EnableButton(kIdCancelButton, inEnable);
  }
  mUI.EnableMenuItem(kIdMenuCancel, inEnable);
  mUI.EnableMenuItem(kIdMenuPause, inEnable);
}

// Sets the saving of the current file and shows it. From 1000 bytes to 750 it is 250; a result of
// 1200 is capped at 1000 and gives 0. A new size of 0 means no result yet, so it also gives 0,
// shown as "Processing File".
void MizerBrain::ShowThisFile(uint32_t inNewSize) {
  const uint32_t kept = std::min(inNewSize, mThisOldSize);
  mThisSavedBytes = (kept == 0 || mThisOldSize == 0) ? 0 : mThisOldSize - kept;
  if (!mUI.HasProgress()) return;
  mUI.SetText(kIdFileSaved, mThisSavedBytes == 0
                                ? "Processing File"
                                : MizerFormat("%u bytes saved", mThisSavedBytes).c_str());
  mUI.SetText(kIdFilePercent, mThisOldSize == 0
                                  ? MizerFormat("0.0%c", 37).c_str()
                                  : PercentText(mThisSavedBytes, mThisOldSize).c_str());
}

// Only files that got smaller are added, so the percentage leaves unchanged ones out: 1000 to 750
// and 3000 to 2900 make 350 saved of 4000. Run does not reset these sums, so later runs add to
// them.
void MizerBrain::AddToBatch() {
  mBatchSavedBytes += mThisSavedBytes;
  mBatchOldBytes += mThisOldSize;
  if (!mUI.HasProgress()) return;
  mUI.SetText(kIdBatchSaved, MizerFormat("%u bytes saved", mBatchSavedBytes).c_str());
  if (mBatchOldBytes != 0) {
    mUI.SetText(kIdBatchPercent, PercentText(mBatchSavedBytes, mBatchOldBytes).c_str());
  }
}

void MizerBrain::AddToDate() {
  mDateSavedBytes += mThisSavedBytes;
  if (mUI.HasProgress()) {
    mUI.SetText(kIdDateSaved, MizerFormat("%u bytes saved", mDateSavedBytes).c_str());
  }
}

void MizerBrain::CountFile() {
  ++mDateFilesProcessed;
  if (mUI.HasProgress()) {
    mUI.SetText(kIdFilesToDate,
                MizerFormat("%u Files processed to date.", mDateFilesProcessed).c_str());
  }
}

// Without a brain, default-constructed preferences are used, so this also works before one exists
// or after it is gone.
void MakeBackup(const char* inPath) {
  const MizerBrain* brain = MizerBrain::Get();
  if (brain != nullptr) {
    MakeBackup(inPath, brain->GetPrefs());
  } else {
    MakeBackup(inPath, MizerPrefs());
  }
}

bool ReadAppPref(const char* inName, uint32_t* outValue) {
  const MizerBrain* brain = MizerBrain::Get();
  if (brain != nullptr) return brain->GetPrefs().ReadInt(inName, outValue);
  return MizerPrefs().ReadInt(inName, outValue);
}
