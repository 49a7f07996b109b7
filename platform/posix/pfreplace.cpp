#include "pfreplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>

#include <cerrno>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "pfposix.h"
#include "pfreplaceresults.h"
#include "pftemporary.h"

namespace {

using pfposix::Descriptor;

using pfreplace::Changed;
using pfreplace::Done;
using pfreplace::Failed;
using pfreplace::FailedOpening;
using pfreplace::Refused;

// The file to be replaced, as found before anything is written.
struct Target {
  int mFolder = -1;   // the place's folder, open while the place is
  std::string mName;  // the file's name in it
  bool mExists = false;
  struct stat mInfo {};  // of the entry, a link not followed, when it exists
};

bool InGroup(gid_t inGroup) {
  if (inGroup == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[size_t(i)] == inGroup) return true;
  }
  return false;
}

// Whether this process may give a new file the owner and group of inInfo.
bool MayGiveOwner(const struct stat& inInfo) {
  const uid_t self = ::geteuid();
  return self == 0 || (inInfo.st_uid == self && InGroup(inInfo.st_gid));
}

// The entry at the target's name, a link not followed, and what the link the
// file was found through leads to, compared with the identity expected.
bool StillExpected(const Target& inTarget, const PfReplaceOptions& inOptions) {
  struct stat entry;
  struct stat linked;
  return ::fstatat(inTarget.mFolder, inTarget.mName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         pfposix::IdentityOf(entry) == *inOptions.mExpected &&
         (inOptions.mLink == nullptr ||
          (::fstatat(pfposix::FolderFd(*inOptions.mLink), inOptions.mLink->mName.c_str(), &linked,
                     0) == 0 &&
           pfposix::IdentityOf(linked) == *inOptions.mExpected));
}

// Finds the file and what stands in the way of replacing it.
PfReplaceResult Examine(const PfPlace& inFile, const PfReplaceOptions& inOptions,
                        Target* outTarget) {
  outTarget->mFolder = pfposix::FolderFd(inFile);
  try {
    outTarget->mName = inFile.mName;
  } catch (const std::bad_alloc&) {
    return FailedOpening(ENOMEM);
  }
  struct stat& info = outTarget->mInfo;
  if (::fstatat(outTarget->mFolder, outTarget->mName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    outTarget->mExists = true;
  } else if (errno != ENOENT || (inOptions.mCopyOf == nullptr && !inOptions.mCreate)) {
    return FailedOpening(errno);
  }
  // A missing file that is to be created: nothing to keep, nothing expected.
  if (!outTarget->mExists && inOptions.mCopyOf == nullptr) return Done();
  if (inOptions.mCopyOf != nullptr) {
    // A copy may take the place of a file or a link, nothing else.
    if (outTarget->mExists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      return Failed(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
    }
    return Done();
  }
  // Not the file expected any more comes first: whatever it is now is
  // another program's.
  if (inOptions.mExpected != nullptr && !StillExpected(*outTarget, inOptions)) {
    return Changed();
  }
  if (!S_ISREG(info.st_mode)) return Refused(PfRefusal::kNotRegular);
  if ((info.st_mode & 0222) == 0) return Refused(PfRefusal::kReadOnly);
  // A file the user may not write is not replaced, although its folder would
  // allow a rename over it.
  if (::faccessat(outTarget->mFolder, outTarget->mName.c_str(), W_OK, AT_EACCESS) != 0) {
    return FailedOpening(errno);
  }
  if (info.st_nlink > 1) return Refused(PfRefusal::kHardLinks, info.st_nlink);
  if (!MayGiveOwner(info)) return Refused(PfRefusal::kOtherOwner);
  return Done();
}

bool IsOwnerOrLinkRefusal(const PfReplaceResult& inResult) {
  return inResult.mStatus == PfReplaceResult::kRefused &&
         (inResult.mRefusal == PfRefusal::kOtherOwner ||
          inResult.mRefusal == PfRefusal::kHardLinks);
}

int WriteAll(int inFd, const void* inData, size_t inSize) {
  const char* data = static_cast<const char*>(inData);
  while (inSize > 0) {
    const ssize_t done = ::write(inFd, data, inSize);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    data += done;
    inSize -= static_cast<size_t>(done);
  }
  return 0;
}

// Gives the file open on inFd the modification time of inModel when the
// options ask for it; its access time stays.
PfReplaceResult KeepModified(int inFd, const struct stat& inModel,
                             const PfReplaceOptions& inOptions) {
  if (!inOptions.mKeepModified) return Done();
  const struct timespec times[2] = {{0, UTIME_OMIT}, inModel.st_mtim};
  if (::futimens(inFd, times) != 0) return Failed(errno);
  return Done();
}

// The file's own bytes replaced where it is: its name, owner, links and
// attributes stay whatever they are.
PfReplaceResult RewriteInPlace(const Target& inTarget, const void* inData, size_t inSize,
                               const PfReplaceOptions& inOptions) {
  const Descriptor file(::openat(inTarget.mFolder, inTarget.mName.c_str(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen()) return FailedOpening(errno);
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) return FailedOpening(errno);
  if (!S_ISREG(info.st_mode)) return Refused(PfRefusal::kNotRegular);
  if (inOptions.mExpected != nullptr && (!(pfposix::IdentityOf(info) == *inOptions.mExpected) ||
                                         !StillExpected(inTarget, inOptions))) {
    return Changed();
  }
  if (::lseek(file.Get(), 0, SEEK_SET) != 0) return Failed(errno);
  if (const int error = WriteAll(file.Get(), inData, inSize)) return Failed(error);
  if (::ftruncate(file.Get(), static_cast<off_t>(inSize)) != 0) return Failed(errno);
  const PfReplaceResult kept = KeepModified(file.Get(), info, inOptions);
  if (kept.mStatus != PfReplaceResult::kReplaced) return kept;
  if (::fsync(file.Get()) != 0) return Failed(errno);
  return Done();
}

// A new temporary beside the target with inMode (less the umask), locked and
// open for writing; its name in outName. The lock is taken before anything else: a sweep of stale
// temporaries that came between the creation and the lock has removed the
// file, and another is made.
int CreateTemporary(const Target& inTarget, mode_t inMode, Descriptor* outFile,
                    std::string* outName) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string prefix;
  try {
    prefix = PfTemporaryPrefix(inTarget.mName);
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix;
      for (size_t i = 0; i < kPfTemporaryRandom; ++i) name += kLetters[letter(random)];
      Descriptor file(::openat(inTarget.mFolder, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, inMode));
      if (!file.IsOpen() && errno == EEXIST) continue;
      if (!file.IsOpen()) return errno;
      if (file.Get() == 0) {
        // Descriptor 0 means "none" to the image library's file layer.
        const int moved = ::fcntl(file.Get(), F_DUPFD_CLOEXEC, 3);
        if (moved < 0) {
          const int error = errno;
          ::unlinkat(inTarget.mFolder, name.c_str(), 0);
          return error;
        }
        file.Reset(moved);
      }
      while (::flock(file.Get(), LOCK_EX) != 0) {
        // A file system without locks has no sweep to fear from them either.
        if (errno == ENOLCK || errno == EOPNOTSUPP) break;
        if (errno != EINTR) {
          const int error = errno;
          ::unlinkat(inTarget.mFolder, name.c_str(), 0);
          return error;
        }
      }
      struct stat mine;
      struct stat named;
      if (::fstat(file.Get(), &mine) == 0 &&
          ::fstatat(inTarget.mFolder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
        outFile->Reset(file.Release());
        *outName = std::move(name);
        return 0;
      }
    }
  } catch (const std::exception&) {
    return ENOMEM;
  }
  return EEXIST;
}

// Copies the extended attributes (ACLs among them) of the file open on
// inFrom to inTo. Names that this process may not set (security and trusted
// ones of another user) are passed over; an ACL or a user attribute that does
// not take is an error.
int CopyAttributes(int inFrom, int inTo) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(inFrom, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    if (size == 0) return 0;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(inFrom, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    ssize_t got = -1;
    for (;;) {
      const ssize_t size = ::fgetxattr(inFrom, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<size_t>(size));
      got = ::fgetxattr(inFrom, name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return errno;
    }
    if (::fsetxattr(inTo, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) {
      const bool essential = name.rfind("user.", 0) == 0 || name.rfind("system.", 0) == 0;
      if (essential || (errno != EPERM && errno != ENOTSUP)) return errno;
    }
  }
  return 0;
}

// Gives the temporary what the new file keeps: owner and group, extended
// attributes, then the mode bits (a change of owner clears set-user bits).
// Owner refusals come back as a refusal.
PfReplaceResult GiveWhatIsKept(const Target& inTarget, int inTemporary,
                               const PfReplaceOptions& inOptions) {
  Descriptor model;
  struct stat info;
  // A new file of the process's own has the modes it was created with.
  if (inOptions.mCopyOf == nullptr && !inTarget.mExists) return Done();
  if (inOptions.mCopyOf == nullptr) {
    model.Reset(::openat(inTarget.mFolder, inTarget.mName.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!model.IsOpen() || ::fstat(model.Get(), &info) != 0) return FailedOpening(errno);
  } else if (const int error = pfposix::OpenRegularForReading(*inOptions.mCopyOf, &model, &info)) {
    return FailedOpening(error);
  }
  mode_t mode = info.st_mode & 07777;
  if (::fchown(inTemporary, info.st_uid, info.st_gid) != 0) {
    if (errno != EPERM) return Failed(errno);
    if (inOptions.mCopyOf == nullptr) return Refused(PfRefusal::kOtherOwner);
    mode &= ~mode_t(S_ISUID | S_ISGID);
  }
  if (const int error = CopyAttributes(model.Get(), inTemporary)) return Failed(error);
  if (::fchmod(inTemporary, mode) != 0) return Failed(errno);
  return KeepModified(inTemporary, info, inOptions);
}

PfReplaceResult ReplaceByRename(const Target& inTarget, const void* inData, size_t inSize,
                                const PfReplaceOptions& inOptions) {
  Descriptor temporary;
  std::string name;
  // Private while it is written, unless it is a new file of the process's
  // own, which takes the modes a new file gets (the umask applies).
  const bool created = inOptions.mCopyOf == nullptr && !inTarget.mExists;
  if (const int error = CreateTemporary(inTarget, created ? 0666 : 0600, &temporary, &name)) {
    return FailedOpening(error);
  }
  PfReplaceResult result = Done();
  if (const int error = WriteAll(temporary.Get(), inData, inSize)) result = Failed(error);
  if (result.mStatus == PfReplaceResult::kReplaced) {
    result = GiveWhatIsKept(inTarget, temporary.Get(), inOptions);
  }
  if (result.mStatus == PfReplaceResult::kReplaced && ::fsync(temporary.Get()) != 0) {
    result = Failed(errno);
  }
  struct stat written;
  if (result.mStatus == PfReplaceResult::kReplaced) {
    if (::fstat(temporary.Get(), &written) == 0) {
      result.mWritten = pfposix::IdentityOf(written);
    } else {
      result = Failed(errno);
    }
  }
  // The last look at the file, under the temporary's lock.
  if (result.mStatus == PfReplaceResult::kReplaced && inOptions.mExpected != nullptr &&
      !StillExpected(inTarget, inOptions)) {
    result = Changed();
  }
  if (result.mStatus == PfReplaceResult::kReplaced &&
      ::renameat(inTarget.mFolder, name.c_str(), inTarget.mFolder, inTarget.mName.c_str()) != 0) {
    result = Failed(errno);
  }
  if (result.mStatus != PfReplaceResult::kReplaced) {
    ::unlinkat(inTarget.mFolder, name.c_str(), 0);
    return result;
  }
  // The rename is durable once the folder is; nothing to undo when that fails.
  if (inOptions.mFlushFolder) ::fsync(inTarget.mFolder);
  return result;  // the temporary's lock goes with its descriptor, after the rename
}

}  // namespace

PfReplaceResult PfCheckReplace(const PfPlace& inFile, const PfReplaceOptions& inOptions) {
  Target target;
  return Examine(inFile, inOptions, &target);
}

PfReplaceResult PfReplaceFile(const PfPlace& inFile, const void* inData, size_t inSize,
                              const PfReplaceOptions& inOptions) {
  Target target;
  PfReplaceResult result = Examine(inFile, inOptions, &target);
  if (result.mStatus == PfReplaceResult::kReplaced) {
    result = ReplaceByRename(target, inData, inSize, inOptions);
  }
  if (inOptions.mRewriteInPlace && inOptions.mCopyOf == nullptr && IsOwnerOrLinkRefusal(result)) {
    result = RewriteInPlace(target, inData, inSize, inOptions);
  }
  return result;
}

int PfRemoveIfUnchanged(const PfPlace& inPlace, const PfIdentity& inIdentity) {
  const int folder = pfposix::FolderFd(inPlace);
  struct stat info;
  if (::fstatat(folder, inPlace.mName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!pfposix::IdentityOf(info).HasSameContents(inIdentity)) return ENOENT;
  return ::unlinkat(folder, inPlace.mName.c_str(), 0) == 0 ? 0 : errno;
}
