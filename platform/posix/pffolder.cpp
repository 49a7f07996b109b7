#include "pffolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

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

// Closes the listing however the caller leaves.
struct FolderCloser {
  DIR* mFolder;
  ~FolderCloser() { ::closedir(mFolder); }
};

}  // namespace

int PfListFolder(const char* inFolder, std::vector<PfFolderEntry>* outEntries) {
  DIR* folder = ::opendir(inFolder);
  if (folder == nullptr) return errno;
  const FolderCloser closer{folder};
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) return errno;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    outEntries->push_back({std::string(name), KindOf(folder, *entry)});
  }
}

PfFolderEntry::Kind PfKindOf(const char* inPath) {
  struct stat info;
  if (::stat(inPath, &info) != 0) return PfFolderEntry::kMissing;
  return KindOfMode(info.st_mode);
}

bool PfNameIsTaken(const char* inPath) {
  struct stat info;
  return ::lstat(inPath, &info) == 0;
}
