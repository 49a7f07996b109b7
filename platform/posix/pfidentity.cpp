#include "pfidentity.h"

#include <fcntl.h>

#include <cerrno>

#include "pfposix.h"

namespace pfposix {

int OpenRegularForReading(const char* inPath, Descriptor* outFile, struct stat* outInfo) {
  Descriptor file(::open(inPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen()) return errno;
  if (::fstat(file.Get(), outInfo) != 0) return errno;
  if (!S_ISREG(outInfo->st_mode)) return EINVAL;
  // Reads from here on block as on any file.
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  outFile->Reset(file.Release());
  return 0;
}

}  // namespace pfposix

int PfIdentifyFile(const char* inPath, PfIdentity* outIdentity) {
  pfposix::Descriptor file;
  struct stat info;
  const int error = pfposix::OpenRegularForReading(inPath, &file, &info);
  if (error != 0) return error;
  *outIdentity = pfposix::IdentityOf(info);
  return 0;
}
