#include "mizerstale.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string_view>

#include "mizerfiles.h"
#include "pftemporary.h"

namespace {

std::vector<std::string> MarkedEntries(const std::string& inFolder) {
  std::vector<std::string> names;
  DIR* dir = opendir(inFolder.c_str());
  if (dir == nullptr) return names;
  try {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name.starts_with('.') && name.find(kPfTemporaryMark) != std::string_view::npos) {
        names.emplace_back(name);
      }
    }
  } catch (const std::bad_alloc&) {
    names.clear();
  }
  closedir(dir);
  return names;
}

// Removes the file unless it is a link, not a regular file, or locked.
void RemoveIfStale(const std::string& inPath) {
  const int fd = open(inPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlink(inPath.c_str());
  }
  close(fd);
}

}  // namespace

void MizerStaleTemporaries::RemoveFor(const char* inPath) {
  try {
    const std::string path(inPath);
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    auto [listed, isNew] = mByFolder.try_emplace(folder);
    if (isNew) listed->second = MarkedEntries(folder);
    // ".<name>" or ".<name>.BAK", the mark, six random characters.
    const std::string marks[] = {"." + name + kPfTemporaryMark, "." + name + ".BAK" + kPfTemporaryMark};
    for (const std::string& entry : listed->second) {
      for (const std::string& mark : marks) {
        if (entry.size() == mark.size() + 6 && entry.starts_with(mark)) {
          RemoveIfStale(folder + "/" + entry);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the temporaries stay for a later run.
  }
}
