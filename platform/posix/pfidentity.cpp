#include "pfidentity.h"

#include <fcntl.h>

#include <cerrno>

#include "pfposix.h"

namespace pfposix {

int OpenRegularForReading(const PfPlace& inPlace, Descriptor* outFile, struct stat* outInfo) {
  Descriptor file(::openat(FolderFd(inPlace), inPlace.mName.c_str(),
                           O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  // A link, where no link is followed, is not a regular file.
  if (!file.IsOpen()) return errno == ELOOP ? EINVAL : errno;
  if (::fstat(file.Get(), outInfo) != 0) return errno;
  if (!S_ISREG(outInfo->st_mode)) return EINVAL;
  // Reads from here on block as on any file.
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  outFile->Reset(file.Release());
  return 0;
}

}  // namespace pfposix

int PfIdentifyFile(const PfPlace& inFile, PfIdentity* outIdentity) {
  pfposix::Descriptor file;
  struct stat info;
  const int error = pfposix::OpenRegularForReading(inFile, &file, &info);
  if (error != 0) return error;
  *outIdentity = pfposix::IdentityOf(info);
  return 0;
}

int PfIdentifyFolder(const PfFolder& inFolder, PfIdentity* outIdentity) {
  struct stat info;
  if (::fstat(inFolder.Fd(), &info) != 0) return errno;
  *outIdentity = pfposix::IdentityOf(info);
  return 0;
}
