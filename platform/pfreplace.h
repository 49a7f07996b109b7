// Putting new bytes in place of a file: through a locked temporary beside it,
// renamed over the file, keeping what the file was; or, where a rename cannot
// keep that and a backup of the file is on disk, by rewriting the file itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pfidentity.h"
#include "pfplace.h"

// Why a file is left as it is.
enum class PfRefusal {
  kNone,
  kReadOnly,    // it has no write permission bit at all (left alone even by root)
  kOtherOwner,  // a new file could not be given its owner and group
  kHardLinks,   // it has other names, which a rename would leave with the old bytes
  kNotRegular,  // the name is taken by something other than a regular file
};

struct PfReplaceResult {
  enum Status {
    kReplaced,  // the file holds the new bytes
    kChanged,   // not the file expected any more, or changed: nothing was written
    kRefused,   // left as it is, for mRefusal
    kFailed,    // mError: the file is as it was, except after a failed rewrite in place
  };
  Status mStatus = kFailed;
  PfRefusal mRefusal = PfRefusal::kNone;
  uint64_t mLinks = 0;    // the file's names, for kHardLinks
  int mError = 0;         // the error number (an errno value), for kFailed
  bool mOpening = false;  // kFailed while the file, its folder or the temporary was opened
  PfIdentity mWritten;    // for kReplaced: the new file as it was written
};

struct PfReplaceOptions {
  // When given, the file at the place must still be this one, unchanged, just
  // before it is replaced; otherwise kChanged and nothing is written.
  const PfIdentity* mExpected = nullptr;
  // With mExpected, the link through which the file was found, if any: it
  // must still lead to that file.
  const PfPlace* mLink = nullptr;
  // Null: the regular file at the place (a link there is not one) is replaced
  // keeping its owner and group, all its mode bits, its extended attributes
  // and ACLs, and its one name; where a new file cannot keep them, it is
  // refused. Given: the place is to hold a copy of the regular file at
  // mCopyOf; a link at the place is replaced, not followed, and a missing
  // file is created; a name taken by anything else fails (EISDIR for a
  // folder, else EEXIST). The copy takes that file's mode bits and extended
  // attributes, and its owner and group where the process may give them (else
  // the process's own, without the set-user and set-group bits). A copy is
  // never refused.
  const PfPlace* mCopyOf = nullptr;
  // Without mCopyOf: where only the owner or the other names stand in the way
  // (a backup of the file is on disk), the file is rewritten in place instead.
  bool mRewriteInPlace = false;
  // Without mCopyOf: a missing file is created, the process's own, with the
  // modes a new file of the process gets (0666 less the umask on POSIX).
  bool mCreate = false;
  // Whether the folder is flushed after the rename, so that the new name
  // survives a crash. A file whose old bytes a crash may bring back whole
  // (they are in its backup, or it is only made smaller) may do without.
  bool mFlushFolder = true;
  // The new bytes keep the modification time of the file they replace (with
  // mCopyOf, of the file copied); otherwise they get the time of writing.
  bool mKeepModified = false;
};

// Puts the inSize bytes at inData in place of the file at inFile, as the
// options say; nothing outside the place's folder is touched. The bytes go to a hidden temporary in
// the file's folder, named as pftemporary.h says and locked from its creation until after the
// rename; it is flushed to the disk, given what the file keeps, checked against mExpected and
// renamed over the file, and then the folder is flushed. Either the file is replaced whole or it
// stays as it was, and no temporary is left behind. A file that the process may not write fails
// with EACCES, one that another program holds (pffile.h) with EBUSY, a missing one (without
// mCopyOf) with ENOENT.
PfReplaceResult PfReplaceFile(const PfPlace& inFile, const void* inData, size_t inSize,
                              const PfReplaceOptions& inOptions);

// What PfReplaceFile would find now, writing nothing: kReplaced when it would
// go ahead; a refusal that mRewriteInPlace would get past is reported as a
// refusal all the same.
PfReplaceResult PfCheckReplace(const PfPlace& inFile, const PfReplaceOptions& inOptions);

// Removes the file at inPlace when it is still inIdentity: a file this
// process wrote, which nobody rewrote or replaced since (its change time
// moves with the rename that put it in place, so it is not compared). 0, or
// the error number (ENOENT: not that file any more).
int PfRemoveIfUnchanged(const PfPlace& inPlace, const PfIdentity& inIdentity);
