#include "twtarget.h"

#include <cerrno>
#include <string>

#include "lmerrorcode.h"
#include "pfidentity.h"
#include "pfplace.h"
#include "pfreadfile.h"
#include "pfreplace.h"

namespace {

// Why a file is left as it is, as the user is told.
std::string RefusalText(const PfReplaceResult& inResult) {
  switch (inResult.mRefusal) {
    case PfRefusal::kReadOnly: return "the file has no write permission";
    case PfRefusal::kOtherOwner: return "the file is owned by another user";
    case PfRefusal::kHardLinks:
      return "the file has " + std::to_string(inResult.mLinks) + " hard links";
    case PfRefusal::kNotRegular: return "the file is not a regular file";
    case PfRefusal::kNone: break;
  }
  return std::string();
}

bool OnlyOwnerOrLinksInTheWay(const PfReplaceResult& inResult) {
  return inResult.mStatus == PfReplaceResult::kRefused &&
         (inResult.mRefusal == PfRefusal::kOtherOwner ||
          inResult.mRefusal == PfRefusal::kHardLinks);
}

TwResult LeftAsItIs(TwOutcome inOutcome, uint32_t inSize, std::string inReason = std::string()) {
  return {inOutcome, inSize, 0, std::move(inReason)};
}

// Another program holds the file so that it cannot be opened (on Windows,
// open without sharing it): the file is in use, as when it holds the lock.
bool IsHeld(const PfReplaceResult& inResult) {
  return inResult.mStatus == PfReplaceResult::kFailed && inResult.mError == EBUSY;
}

}  // namespace

TwResult TwTargetFile::Load(const PfPlace& inFile, uint32_t inSize) {
  const int locked = mLock.Lock(inFile, kTwLockWaitMs);
  if (locked == EWOULDBLOCK) return LeftAsItIs(TwOutcome::kBusy, inSize);
  PfIdentity read;
  const int error = locked != 0 ? locked : PfReadFile(inFile, &mBytes, &read);
  if (error != 0) {
    mBytes.clear();
    if (error == EBUSY) return LeftAsItIs(TwOutcome::kBusy, inSize);
    return {TwOutcome::kUnreadable,
            inSize,
            error == ENOMEM ? km_MemoryErr : LmOpenErrnoToCode(error),
            {}};
  }
  // Written between the lock and the end of the read, or since the size was
  // measured, by a program that takes no lock.
  if (!(read == mLock.Identity()) || mBytes.size() != inSize) {
    mBytes.clear();
    return LeftAsItIs(TwOutcome::kChanged, inSize);
  }
  return LeftAsItIs(TwOutcome::kUnchanged, inSize);
}

TwResult TwTargetFile::Replace(const TwFile& inFile, const std::vector<uint8_t>& inBytes,
                               const TwContext& inContext) const {
  const uint32_t loadedSize = uint32_t(mBytes.size());
  PfReplaceOptions options;
  options.mExpected = &mLock.Identity();
  // A link that the file was found through still leads to it.
  if (inFile.mEntry.mFolder != inFile.mFile.mFolder || inFile.mEntry.mName != inFile.mFile.mName) {
    options.mLink = &inFile.mEntry;
  }
  // The first look, just before the backup: a file that changed, or that will
  // not be replaced, is not backed up either.
  const PfReplaceResult found = PfCheckReplace(inFile.mFile, options);
  if (found.mStatus == PfReplaceResult::kChanged) {
    return LeftAsItIs(TwOutcome::kChanged, loadedSize);
  }
  if (IsHeld(found)) return LeftAsItIs(TwOutcome::kBusy, loadedSize);
  if (found.mStatus == PfReplaceResult::kFailed) TwThrowReplaceFailure(found);
  const bool inTheWay = OnlyOwnerOrLinksInTheWay(found);
  if (found.mStatus == PfReplaceResult::kRefused && !inTheWay) {
    return LeftAsItIs(TwOutcome::kRefused, loadedSize, RefusalText(found));
  }
  // A dry run ends at the first look: no backup, nothing written.
  if (inContext.mDryRun) return {TwOutcome::kSmaller, uint32_t(inBytes.size()), 0, {}};
  const TwBackup backup =
      inContext.mMakeBackup ? inContext.mMakeBackup(inFile, mBytes.data(), loadedSize) : TwBackup();
  if (inTheWay && !backup.mMade) {
    return LeftAsItIs(TwOutcome::kRefused, loadedSize, RefusalText(found));
  }
  // With the old bytes on disk, a file that a rename would take from its owner
  // or split from its other names can be rewritten where it is.
  options.mRewriteInPlace = backup.mMade;
  // A crash before the new name reaches the disk leaves the old file, whole
  // (its backup is already flushed): the folder's flush can wait.
  options.mFlushFolder = false;
  options.mKeepModified = inContext.mKeepTimes && inContext.mKeepTimes();
  const PfReplaceResult done = PfReplaceFile(inFile.mFile, inBytes.data(), inBytes.size(), options);
  // A file that is not written leaves no new backup behind; an old one that
  // was overwritten holds the same bytes as the file.
  if (done.mStatus != PfReplaceResult::kReplaced && backup.mNew) {
    PfRemoveIfUnchanged(backup.mPlace, backup.mIdentity);
  }
  switch (done.mStatus) {
    case PfReplaceResult::kReplaced: return {TwOutcome::kSmaller, uint32_t(inBytes.size()), 0, {}};
    case PfReplaceResult::kChanged: return LeftAsItIs(TwOutcome::kChanged, loadedSize);
    case PfReplaceResult::kRefused:
      return LeftAsItIs(TwOutcome::kRefused, loadedSize, RefusalText(done));
    case PfReplaceResult::kFailed:
      if (IsHeld(done)) return LeftAsItIs(TwOutcome::kBusy, loadedSize);
      break;
  }
  TwThrowReplaceFailure(done);
}

TwResult TwTargetFile::WriteOutput(const TwFile& inFile, const std::vector<uint8_t>& inBytes,
                                   bool inOptimised, const TwContext& inContext) const {
  const uint32_t loadedSize = uint32_t(mBytes.size());
  PfIdentity now;
  if (PfIdentifyFile(inFile.mFile, &now) != 0 || !(now == mLock.Identity())) {
    return LeftAsItIs(TwOutcome::kChanged, loadedSize);
  }
  const PfPlace& output = inFile.mOutput;
  PfIdentity found;
  if (output.mFolder && PfIdentifyFile(output, &found) == 0 &&
      (found.IsSameFile(now) || (inContext.mProtected && inContext.mProtected(found)))) {
    return LeftAsItIs(TwOutcome::kRefused, loadedSize, kTwOutputIsInputReason);
  }
  const TwResult written{TwOutcome::kSmaller, uint32_t(inBytes.size()), 0, {}};
  if (inContext.mDryRun) return written;
  PfReplaceOptions options;
  options.mCopyOf = &inFile.mFile;
  options.mKeepModified = !inOptimised || (inContext.mKeepTimes && inContext.mKeepTimes());
  const PfReplaceResult done = PfReplaceFile(output, inBytes.data(), inBytes.size(), options);
  if (done.mStatus != PfReplaceResult::kReplaced) TwThrowReplaceFailure(done);
  return written;
}

void TwReplaceFile(const char* inPath, const std::vector<uint8_t>& inBytes) {
  PfPlace file;
  if (const int error = PfLocatePath(inPath, &file)) {
    PfReplaceResult failed;
    failed.mError = error;
    failed.mOpening = true;
    TwThrowReplaceFailure(failed);
  }
  const PfReplaceResult done = PfReplaceFile(file, inBytes.data(), inBytes.size(), {});
  if (done.mStatus == PfReplaceResult::kRefused) LmThrow(km_AccessDeniedErr);
  if (done.mStatus != PfReplaceResult::kReplaced) TwThrowReplaceFailure(done);
}

void TwThrowReplaceFailure(const PfReplaceResult& inResult) {
  if (inResult.mError == ENOMEM) LmThrow(km_MemoryErr);
  // The error number says more than the code of an open ("the file system is
  // read-only"), so it goes with it.
  if (inResult.mOpening) LmThrowSub(LmOpenErrnoToCode(inResult.mError), inResult.mError);
  LmThrowFileErrno(inResult.mError, __FILE__, __LINE__);
}
