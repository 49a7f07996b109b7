#include "pffilelock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "pfposix.h"

namespace {

// How often a held lock is tried again while waiting.
constexpr std::chrono::milliseconds kRetryInterval(10);

}  // namespace

PfFileLock::~PfFileLock() {
  if (mHandle >= 0) ::close(static_cast<int>(mHandle));  // lets go of the lock
}

int PfFileLock::Lock(const PfPlace& inFile, uint32_t inWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inWaitMs);
  for (;;) {
    pfposix::Descriptor file;
    struct stat info;
    const int error = pfposix::OpenRegularForReading(inFile, &file, &info);
    if (error != 0) return error;
    while (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A file system without locks: the identity checks still hold.
      if (errno == ENOLCK || errno == EOPNOTSUPP) break;
      if (errno != EWOULDBLOCK) return errno;
      if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
      std::this_thread::sleep_for(kRetryInterval);
    }
    // The name may be another file's by now (the one locked was replaced
    // while this waited): that one is locked instead.
    struct stat named;
    if (::fstat(file.Get(), &info) != 0) return errno;
    if (::fstatat(pfposix::FolderFd(inFile), inFile.mName.c_str(), &named, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return errno;
    }
    if (named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
      mIdentity = pfposix::IdentityOf(info);
      mHandle = file.Release();
      return 0;
    }
  }
}

int PfFileLock::LockFolder(const PfFolder& inFolder, uint32_t inWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inWaitMs);
  // A description of its own: a lock of this process on another one
  // excludes this one too.
  pfposix::Descriptor folder(::openat(inFolder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) return errno;
  while (::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP) break;
    if (errno != EWOULDBLOCK) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(kRetryInterval);
  }
  struct stat info;
  if (::fstat(folder.Get(), &info) != 0) return errno;
  mIdentity = pfposix::IdentityOf(info);
  mHandle = folder.Release();
  return 0;
}
