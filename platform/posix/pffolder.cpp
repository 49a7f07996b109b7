#include "pffolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "pfpath.h"
#include "pfposix.h"

namespace {

PfFolderEntry::Kind KindOfMode(mode_t inMode) {
  if (S_ISREG(inMode)) return PfFolderEntry::kFile;
  if (S_ISDIR(inMode)) return PfFolderEntry::kFolder;
  return PfFolderEntry::kOther;
}

// What the entry is, a link judged by what it names.
PfFolderEntry::Kind KindOf(DIR* inFolder, const dirent& inEntry) {
  switch (inEntry.d_type) {
    case DT_REG: return PfFolderEntry::kFile;
    case DT_DIR: return PfFolderEntry::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat info;
      if (::fstatat(::dirfd(inFolder), inEntry.d_name, &info, 0) != 0) {
        return PfFolderEntry::kMissing;
      }
      return KindOfMode(info.st_mode);
    }
    default: return PfFolderEntry::kOther;
  }
}

bool IsLink(DIR* inFolder, const dirent& inEntry) {
  if (inEntry.d_type != DT_UNKNOWN) return inEntry.d_type == DT_LNK;
  struct stat info;
  return ::fstatat(::dirfd(inFolder), inEntry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

// Closes the listing however the caller leaves.
struct FolderCloser {
  DIR* mFolder;
  ~FolderCloser() { ::closedir(mFolder); }
};

}  // namespace

int PfListFolder(const PfFolder& inFolder, std::vector<PfFolderEntry>* outEntries) {
  // A listing of its own, from the start: the folder's descriptor stays as it is.
  const int fd = ::openat(inFolder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  const FolderCloser closer{folder};
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) return errno;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    outEntries->push_back({std::string(name), KindOf(folder, *entry), IsLink(folder, *entry)});
  }
}

PfFolderEntry::Kind PfKindOf(const char* inPath) {
  struct stat info;
  if (::stat(inPath, &info) != 0) return PfFolderEntry::kMissing;
  return KindOfMode(info.st_mode);
}

bool PfNameIsTaken(const PfPlace& inPlace) {
  struct stat info;
  return ::fstatat(pfposix::FolderFd(inPlace), inPlace.mName.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
         0;
}

PfWriteDenial PfWhatDeniesWriting(const char* inPath) {
  const auto refused = [](const std::string& inWhat) {
    return ::access(inWhat.c_str(), W_OK) != 0 &&
           (errno == EACCES || errno == EPERM || errno == EROFS);
  };
  if (refused(inPath)) return PfWriteDenial::kFile;
  if (refused(PfFolderOf(inPath))) return PfWriteDenial::kFolder;
  return PfWriteDenial::kNone;
}

int PfMakeFolders(const char* inPath, bool inPrivate) {
  const std::string path(inPath);
  const mode_t mode = inPrivate ? 0700 : 0777;
  struct stat info;
  // Usually the folders are there: one look spares a refused mkdir per
  // level, each of which locks the folder above it for writing.
  if (::stat(inPath, &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!folder.empty() && ::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  if (::stat(inPath, &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : EEXIST;
}
