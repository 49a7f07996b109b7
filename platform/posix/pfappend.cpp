#include "pfappend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int PfAppendFile::Open(const char* inPath) {
  Close();
  const int fd = ::open(inPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  mHandle = fd;
  return 0;
}

int PfAppendFile::Append(std::string_view inText) {
  const int fd = static_cast<int>(mHandle);
  while (::flock(fd, LOCK_EX) != 0) {
    // Without locks the single write still goes to the end whole.
    if (errno == ENOLCK || errno == EOPNOTSUPP) break;
    if (errno != EINTR) return errno;
  }
  int error = 0;
  struct stat before;
  if (::fstat(fd, &before) != 0) error = errno;
  std::string_view left = inText;
  while (error == 0 && !left.empty()) {
    const ssize_t done = ::write(fd, left.data(), left.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = done < 0 ? errno : ENOSPC;
      break;
    }
    left.remove_prefix(static_cast<size_t>(done));
  }
  // Half a record is no record: the file goes back to where it ended.
  if (error != 0 && left.size() != inText.size()) ::ftruncate(fd, before.st_size);
  ::flock(fd, LOCK_UN);
  return error;
}

void PfAppendFile::Close() {
  if (mHandle == -1) return;
  ::close(static_cast<int>(mHandle));
  mHandle = -1;
}
