// What the POSIX side of the platform layer shares: open descriptors that
// close themselves, open folders, and identities from stat records.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pfidentity.h"
#include "pfplace.h"

namespace pfposix {

// A descriptor closed when its holder goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int inFd) : mFd(inFd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return mFd; }
  bool IsOpen() const { return mFd >= 0; }
  void Reset(int inFd = -1) {
    if (mFd >= 0) ::close(mFd);
    mFd = inFd;
  }
  int Release() {
    const int fd = mFd;
    mFd = -1;
    return fd;
  }

 private:
  int mFd = -1;
};

}  // namespace pfposix

// An open folder: its descriptor, and the path it was opened by.
class PfFolder {
 public:
  PfFolder(int inFd, std::string inPath) : mFd(inFd), mPath(std::move(inPath)) {}
  ~PfFolder() { ::close(mFd); }
  PfFolder(const PfFolder&) = delete;
  PfFolder& operator=(const PfFolder&) = delete;

  int Fd() const { return mFd; }
  const std::string& Path() const { return mPath; }

 private:
  const int mFd;
  const std::string mPath;
};

namespace pfposix {

// The descriptor of the place's folder and the place's name.
inline int FolderFd(const PfPlace& inPlace) { return inPlace.mFolder->Fd(); }

inline PfIdentity IdentityOf(const struct stat& inInfo) {
  PfIdentity identity;
  identity.mDevice = static_cast<uint64_t>(inInfo.st_dev);
  identity.mFile = static_cast<uint64_t>(inInfo.st_ino);
  identity.mSize = static_cast<uint64_t>(inInfo.st_size);
  identity.mModified = int64_t(inInfo.st_mtim.tv_sec) * 1000000000 + inInfo.st_mtim.tv_nsec;
  identity.mChanged = int64_t(inInfo.st_ctim.tv_sec) * 1000000000 + inInfo.st_ctim.tv_nsec;
  return identity;
}

// Opens the file at inPlace for reading without waiting (O_NONBLOCK: a FIFO
// is not waited for), a link at the name not followed, and checks that it is
// a regular file; its stat record in outInfo. 0 with the descriptor in
// outFile, or the error number (EINVAL: not a regular file, a link among
// them).
int OpenRegularForReading(const PfPlace& inPlace, Descriptor* outFile, struct stat* outInfo);

}  // namespace pfposix
