#include "pffile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Descriptor 0 means "none" to the file layer: a file that got it (standard
// input was closed) moves to another number.
int AvoidZero(int inDesc, int* outDesc) {
  if (inDesc != 0) {
    *outDesc = inDesc;
    return 0;
  }
  const int moved = ::fcntl(inDesc, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(inDesc);
  if (moved < 0) return error;
  *outDesc = moved;
  return 0;
}

}  // namespace

int PfOpenFile(const char* inPath, PfAccess inAccess, int* outDesc) {
  int flags = O_RDONLY;
  if (inAccess == PfAccess::kWrite) flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (inAccess == PfAccess::kReadWrite) flags = O_RDWR;
  int desc;
  do {
    desc = ::open(inPath, flags | O_CLOEXEC, 0666);
  } while (desc < 0 && errno == EINTR);
  if (desc < 0) return errno;
  return AvoidZero(desc, outDesc);
}

int PfOpenScratchFile(int* outDesc) {
  const int desc = ::memfd_create("trimwise", MFD_CLOEXEC);
  if (desc < 0) return errno;
  return AvoidZero(desc, outDesc);
}

int PfRead(int inDesc, void* outBytes, size_t inCount, size_t* outCount) {
  for (;;) {
    const ssize_t got = ::read(inDesc, outBytes, inCount);
    if (got >= 0) {
      *outCount = static_cast<size_t>(got);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int PfWrite(int inDesc, const void* inBytes, size_t inCount) {
  const char* bytes = static_cast<const char*>(inBytes);
  while (inCount > 0) {
    const ssize_t written = ::write(inDesc, bytes, inCount);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that makes no progress is a full device.
    if (written == 0) return ENOSPC;
    bytes += written;
    inCount -= static_cast<size_t>(written);
  }
  return 0;
}

int PfSeek(int inDesc, int64_t inOffset, int inOrigin, int64_t* outPosition) {
  const int whence = inOrigin == 0 ? SEEK_SET : inOrigin == 1 ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(inDesc, static_cast<off_t>(inOffset), whence);
  if (position < 0) return errno;
  *outPosition = position;
  return 0;
}

int PfLength(int inDesc, int64_t* outLength) {
  struct stat info;
  if (::fstat(inDesc, &info) != 0) return errno;
  *outLength = info.st_size;
  return 0;
}

int PfClose(int inDesc) {
  // Linux releases the descriptor even when close reports EINTR.
  if (::close(inDesc) != 0 && errno != EINTR) return errno;
  return 0;
}

int PfRemoveFile(const char* inPath) { return ::unlink(inPath) == 0 ? 0 : errno; }
