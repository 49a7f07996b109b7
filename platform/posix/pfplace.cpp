#include "pfplace.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "pfpath.h"
#include "pfposix.h"

namespace {

PfLocation Failed(int inError) { return {PfLocation::kFailed, inError, false, {}}; }
PfSubfolder SubfolderFailed(int inError) { return {PfSubfolder::kFailed, inError, {}}; }

// The folder open on inFd (owned from now on) as a PfFolder of inPath.
PfSubfolder Opened(int inFd, std::string inPath) {
  pfposix::Descriptor fd(inFd);
  try {
    PfSubfolder opened{PfSubfolder::kOpened, 0,
                       std::make_shared<const PfFolder>(fd.Get(), std::move(inPath))};
    fd.Release();
    return opened;
  } catch (const std::bad_alloc&) {
    return SubfolderFailed(ENOMEM);
  }
}

// The path of the file open on inFd as the system knows it now.
int PathOfOpenFile(int inFd, const PfPlace& inEntry, std::string* outPath) {
  std::string path(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(inFd);
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  if (length > 0 && size_t(length) < path.size() && path[0] == '/') {
    path.resize(size_t(length));
    *outPath = std::move(path);
    return 0;
  }
  // Without /proc: the link resolved by name, checked below like the other.
  char* resolved = ::realpath(PfPathOf(inEntry).c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *outPath = resolved;
  std::free(resolved);
  return 0;
}

}  // namespace

int PfOpenFolder(const char* inPath, PfFolderRef* outFolder) {
  const int fd = ::open(inPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  try {
    *outFolder = std::make_shared<const PfFolder>(fd, inPath);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return ENOMEM;
  }
  return 0;
}

const std::string& PfFolderPath(const PfFolder& inFolder) { return inFolder.Path(); }

bool PfNameFits(const PfFolder& inFolder, const std::string& inName) {
  const long longest = ::fpathconf(inFolder.Fd(), _PC_NAME_MAX);
  return inName.size() <= size_t(longest > 0 ? longest : NAME_MAX);
}

PfLocation PfLocateFile(const PfPlace& inEntry, PfLinks inLinks) {
  const int folder = pfposix::FolderFd(inEntry);
  struct stat entry;
  if (::fstatat(folder, inEntry.mName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return Failed(errno);
  }
  if (!S_ISLNK(entry.st_mode)) {
    if (!S_ISREG(entry.st_mode)) return Failed(EINVAL);
    return {PfLocation::kFound, 0, false, inEntry};
  }
  // The file at the link's end, opened through the link once.
  const pfposix::Descriptor file(
      ::openat(folder, inEntry.mName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen()) return Failed(errno);
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) return Failed(errno);
  if (!S_ISREG(info.st_mode)) return Failed(EINVAL);
  if (inLinks == PfLinks::kFollowTrusted && entry.st_uid != ::geteuid() &&
      entry.st_uid != info.st_uid) {
    return {PfLocation::kUntrusted, 0, true, {}};
  }
  PfLocation found{PfLocation::kFound, 0, true, {}};
  try {
    std::string path;
    if (const int error = PathOfOpenFile(file.Get(), inEntry, &path)) return Failed(error);
    if (const int error = PfPlaceOf(path.c_str(), &found.mFile)) return Failed(error);
  } catch (const std::bad_alloc&) {
    return Failed(ENOMEM);
  }
  // The folder found by that path holds this very file under that name, or
  // the file moved meanwhile.
  struct stat named;
  if (::fstatat(pfposix::FolderFd(found.mFile), found.mFile.mName.c_str(), &named,
                AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
    return Failed(ENOENT);
  }
  return found;
}

PfSubfolder PfOpenSubfolder(const PfFolderRef& inParent, const std::string& inName,
                            std::optional<PfLinks> inLinks) {
  const int parent = inParent->Fd();
  std::string path;
  try {
    path = PfJoinPath(inParent->Path(), inName);
  } catch (const std::bad_alloc&) {
    return SubfolderFailed(ENOMEM);
  }
  // The entry itself, held: what is looked at below is this very entry,
  // whatever takes its name meanwhile.
  const pfposix::Descriptor entry(
      ::openat(parent, inName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.IsOpen()) return SubfolderFailed(errno);
  struct stat info;
  if (::fstat(entry.Get(), &info) != 0) return SubfolderFailed(errno);
  if (S_ISDIR(info.st_mode)) {
    const int fd = ::openat(entry.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SubfolderFailed(errno);
    return Opened(fd, std::move(path));
  }
  if (!S_ISLNK(info.st_mode)) return SubfolderFailed(ENOTDIR);
  if (!inLinks) return {PfSubfolder::kLink, 0, {}};
  // A link cannot be changed, only replaced: the text read is this link's.
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(entry.Get(), "", target.data(), target.size());
  if (length < 0) return SubfolderFailed(errno);
  if (size_t(length) >= target.size()) return SubfolderFailed(ENAMETOOLONG);
  target.resize(size_t(length));
  pfposix::Descriptor folder(::openat(parent, target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) return SubfolderFailed(errno);
  struct stat reached;
  if (::fstat(folder.Get(), &reached) != 0) return SubfolderFailed(errno);
  if (*inLinks == PfLinks::kFollowTrusted && info.st_uid != ::geteuid() &&
      info.st_uid != reached.st_uid) {
    return {PfSubfolder::kUntrusted, 0, {}};
  }
  return Opened(folder.Release(), std::move(path));
}

PfSubfolder PfMakeSubfolder(const PfFolderRef& inParent, const std::string& inName) {
  if (::mkdirat(inParent->Fd(), inName.c_str(), 0777) != 0 && errno != EEXIST) {
    return SubfolderFailed(errno);
  }
  return PfOpenSubfolder(inParent, inName);
}
