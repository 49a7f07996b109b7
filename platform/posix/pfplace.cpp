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
