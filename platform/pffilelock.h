// An advisory lock on one file: two programs that both take it never work on
// the file at the same time. Programs that take no lock are not held back;
// comparing identities (pfidentity.h) covers them.
#pragma once

#include <cstdint>

#include "pfidentity.h"
#include "pfplace.h"

class PfFileLock {
 public:
  PfFileLock() = default;
  // Lets go of the lock.
  ~PfFileLock();
  PfFileLock(const PfFileLock&) = delete;
  PfFileLock& operator=(const PfFileLock&) = delete;

  // Locks the regular file at inFile (a link there is not one), waiting at
  // most inWaitMs milliseconds for another holder to let go. The file locked
  // is the one at the place once the lock is held: a file replaced while
  // this waited is locked afresh. On a file system that has no locks the file
  // is taken as locked. 0; EWOULDBLOCK when another holder kept the lock all
  // that time; else the error number (EINVAL: not a regular file).
  // Called once per object.
  int Lock(const PfPlace& inFile, uint32_t inWaitMs);
  // Locks the open folder itself, for programs that change a file in it by
  // replacing it (whose own lock would go with it): they all take this one.
  // Waits as Lock does. Called once per object, instead of Lock.
  int LockFolder(const PfFolder& inFolder, uint32_t inWaitMs);
  // The locked file as it was when the lock was taken.
  const PfIdentity& Identity() const { return mIdentity; }

 private:
  intptr_t mHandle = -1;  // the open file that holds the lock, -1 for none
  PfIdentity mIdentity;
};
