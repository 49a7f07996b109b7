#include "pffilelock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "pfwin32.h"

// Windows cannot rename a file over one that is open, so the lock is not
// held on the file itself: it is a named mutex of this session, named after
// the file's volume and index, which every program that locks the file takes.
// A program that ends without letting go leaves it abandoned, which the next
// waiter takes as free. A mutex belongs to the thread that took it: the lock
// is let go on that thread.

namespace {

std::wstring MutexName(const PfIdentity& inIdentity) {
  return L"trimwise-lock-" + std::to_wstring(inIdentity.mDevice) + L"-" +
         std::to_wstring(inIdentity.mFile);
}

}  // namespace

PfFileLock::~PfFileLock() {
  if (mHandle == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(mHandle);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

namespace {

// Takes the mutex named after inIdentity, waiting until inDeadline: 0 with
// it in outMutex, EWOULDBLOCK, or the error number.
int TakeMutex(const PfIdentity& inIdentity, std::chrono::steady_clock::time_point inDeadline,
              PfHandle* outMutex) {
  PfHandle mutex(CreateMutexW(nullptr, FALSE, MutexName(inIdentity).c_str()));
  if (mutex.Get() == nullptr) {
    mutex.Release();
    return PfLastErrno();
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      inDeadline - std::chrono::steady_clock::now());
  const DWORD waited = WaitForSingleObject(mutex.Get(), DWORD(std::max<int64_t>(0, left.count())));
  if (waited == WAIT_TIMEOUT) return EWOULDBLOCK;
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return PfLastErrno();
  outMutex->Reset(mutex.Release());
  return 0;
}

}  // namespace

int PfFileLock::LockFolder(const PfFolder& inFolder, uint32_t inWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inWaitMs);
  const PfHandle folder(CreateFileW(inFolder.SystemPath().c_str(), FILE_READ_ATTRIBUTES,
                                    kPfShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
  if (!folder.IsOpen()) return PfLastErrno();
  PfIdentity identity;
  if (const int error = PfIdentityOf(folder.Get(), &identity)) return error;
  PfHandle mutex;
  if (const int error = TakeMutex(identity, deadline, &mutex)) return error;
  mIdentity = identity;
  mHandle = reinterpret_cast<intptr_t>(mutex.Release());
  return 0;
}

int PfFileLock::Lock(const PfPlace& inFile, uint32_t inWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inWaitMs);
  for (;;) {
    PfIdentity wanted;
    if (const int error = PfIdentifyFile(inFile, &wanted)) return error;
    PfHandle mutex;
    if (const int error = TakeMutex(wanted, deadline, &mutex)) return error;
    // The name may be another file's by now (the one locked was replaced
    // while this waited): that one is locked instead.
    PfIdentity named;
    const int error = PfIdentifyFile(inFile, &named);
    if (error == 0 && named.IsSameFile(wanted)) {
      mIdentity = named;
      mHandle = reinterpret_cast<intptr_t>(mutex.Release());
      return 0;
    }
    ReleaseMutex(mutex.Get());
    if (error != 0) return error;
  }
}
