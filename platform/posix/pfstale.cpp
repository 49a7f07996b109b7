#include <fcntl.h>
#include <sys/file.h>

#include "pfposix.h"
#include "pftemporary.h"

void PfRemoveIfStale(const PfPlace& inPlace) {
  const int folder = pfposix::FolderFd(inPlace);
  const char* const name = inPlace.mName.c_str();
  const pfposix::Descriptor file(
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) return;
  struct stat mine;
  struct stat named;
  // Still the file opened, under the lock that its writer would hold.
  if (::fstat(file.Get(), &mine) == 0 && S_ISREG(mine.st_mode) &&
      ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == mine.st_dev &&
      named.st_ino == mine.st_ino) {
    ::unlinkat(folder, name, 0);
  }
}
