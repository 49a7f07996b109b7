#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "lmerrorcode.h"
#include "pfuserfolders.h"
#include "wnpref.h"

namespace {

constexpr char kFileName[] = "/preferences";
constexpr char kTempName[] = "/.preferences.XXXXXX";
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kUserFolderMode = 0700;

bool IsValidName(const char* inName) {
  return inName != nullptr && inName[0] != '\0' && std::strpbrk(inName, "=\n") == nullptr;
}

bool SameNameIgnoringCase(std::string_view inA, std::string_view inB) {
  if (inA.size() != inB.size()) return false;
  for (size_t i = 0; i < inA.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(inA[i]);
    unsigned char b = static_cast<unsigned char>(inB[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The line of inText that names the value: outBegin is where it starts and
// outEnd where its text ends (before the newline, if any).
bool FindLine(std::string_view inText, std::string_view inName, size_t* outBegin, size_t* outEnd) {
  size_t begin = 0;
  while (begin < inText.size()) {
    size_t end = inText.find('\n', begin);
    if (end == std::string_view::npos) end = inText.size();
    const std::string_view line = inText.substr(begin, end - begin);
    if (line.size() > inName.size() && line[inName.size()] == '=' &&
        SameNameIgnoringCase(line.substr(0, inName.size()), inName)) {
      *outBegin = begin;
      *outEnd = end;
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// Decimal digits only, at most UINT32_MAX.
bool ParseValue(std::string_view inText, uint32_t* outValue) {
  if (inText.empty()) return false;
  uint64_t value = 0;
  for (const char c : inText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  *outValue = static_cast<uint32_t>(value);
  return true;
}

// The whole file into outText, and its permission bits into outMode when
// given; 0 or the error number.
int ReadWholeFile(const std::string& inPath, std::string* outText, mode_t* outMode) {
  const int fd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  struct stat info;
  if (outMode != nullptr) {
    if (fstat(fd, &info) == 0)
      *outMode = info.st_mode & 07777;
    else
      error = errno;
  }
  char chunk[4096];
  while (error == 0) {
    const ssize_t count = read(fd, chunk, sizeof(chunk));
    if (count > 0) {
      try {
        outText->append(chunk, static_cast<size_t>(count));
      } catch (const std::bad_alloc&) {
        close(fd);
        throw;
      }
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  close(fd);
  return error;
}

bool WriteAll(int inFd, std::string_view inText) {
  while (!inText.empty()) {
    const ssize_t count = write(inFd, inText.data(), inText.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    inText.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

// Creates the folder and any missing folder above it. Failures show later,
// when the file in it cannot be created.
void MakeFolders(const std::string& inFolder, mode_t inMode) {
  for (size_t slash = inFolder.find('/', 1); slash != std::string::npos;
       slash = inFolder.find('/', slash + 1)) {
    mkdir(inFolder.substr(0, slash).c_str(), inMode);
  }
  mkdir(inFolder.c_str(), inMode);
}

// Puts inText in place of the file: written to a temporary file in the same
// folder, flushed to the disk, then renamed over the old file, so a reader sees
// either the old or the new contents and an interruption leaves no partial file.
bool ReplaceFile(const std::string& inFolder, const std::string& inPath, std::string_view inText,
                 mode_t inMode) {
  std::string temp = inFolder + kTempName;
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool done = fchmod(fd, inMode) == 0 && WriteAll(fd, inText) && fsync(fd) == 0;
  done = close(fd) == 0 && done;
  done = done && rename(temp.c_str(), inPath.c_str()) == 0;
  if (!done) {
    unlink(temp.c_str());
    return false;
  }
  const int folderFd = open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);  // makes the rename itself durable; nothing to undo if it fails
    close(folderFd);
  }
  return true;
}

// Writers of the same file within the process, through one store or several,
// take turns: each rewrite starts from the contents the previous one left.
std::mutex& WriteMutex() {
  static std::mutex sMutex;
  return sMutex;
}

// The lock that writers of the file in other programs take too: on the
// folder, as the file itself is replaced by each write. Held while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& inFolder)
      : mFd(open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (mFd >= 0 && flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (mFd >= 0) close(mFd);  // lets go of the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int mFd;
};

}  // namespace

WnPref::WnPref(const char* inProduct, const char* inVersion) {
  LmCheck(inProduct != nullptr && inVersion != nullptr);
  if (inProduct == nullptr || inVersion == nullptr) return;  // no level: nothing is found or kept
  try {
    const std::string keyPath = std::string("/Tanager/") + inProduct + "/" + inVersion;
    mFolders[kMachineLevel] = PfMachineConfigFolder() + keyPath;
    const std::string userFolder = PfUserConfigFolder();
    if (!userFolder.empty()) mFolders[kUserLevel] = userFolder + keyPath;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool WnPref::ReadFrom(int inFirst, const char* inName, uint32_t* outValue, Level* outLevel) const {
  LmCheck(IsValidName(inName) && outValue != nullptr);
  if (!IsValidName(inName) || outValue == nullptr) return false;
  try {
    for (int level = inFirst; level <= kUserLevel; ++level) {
      const std::string& folder = mFolders[level];
      if (folder.empty()) continue;
      std::string text;
      if (ReadWholeFile(folder + kFileName, &text, nullptr) != 0) continue;
      size_t begin = 0;
      size_t end = 0;
      if (!FindLine(text, inName, &begin, &end)) continue;
      const size_t valueBegin = begin + std::strlen(inName) + 1;
      if (ParseValue(std::string_view(text).substr(valueBegin, end - valueBegin), outValue)) {
        if (outLevel != nullptr) *outLevel = static_cast<Level>(level);
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return false;
}

namespace {

// Changes the per-user value of inName to what inChange makes of it (its
// value, or null when absent), under the store's locks.
template <class Change>
bool ChangeUserValue(const std::string& inFolder, const char* inName, Change inChange) {
  if (!IsValidName(inName) || inFolder.empty()) return false;
  try {
    MakeFolders(inFolder, kUserFolderMode);
    const std::string path = inFolder + kFileName;
    // One key changes: the file is read afresh under the lock, so a value
    // another program wrote meanwhile stays.
    const std::lock_guard<std::mutex> lock(WriteMutex());
    const FolderLock folderLock(inFolder);
    std::string text;
    mode_t mode = kNewFileMode;
    const int error = ReadWholeFile(path, &text, &mode);
    // A file that cannot be read is not replaced: its other lines would be lost.
    if (error != 0 && error != ENOENT) return false;
    size_t begin = 0;
    size_t end = 0;
    const bool found = FindLine(text, inName, &begin, &end);
    uint32_t old = 0;
    const size_t valueBegin = begin + std::strlen(inName) + 1;
    const bool valid = found && ParseValue(std::string_view(text).substr(valueBegin, end - valueBegin),
                                           &old);
    const std::string line =
        std::string(inName) + "=" + std::to_string(inChange(valid ? &old : nullptr));
    if (found) {
      text.replace(begin, end - begin, line);
    } else {
      if (!text.empty() && text.back() != '\n') text += '\n';
      text += line;
      text += '\n';
    }
    return ReplaceFile(inFolder, path, text, mode);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

}  // namespace

bool WnPref::WriteInt(const char* inName, uint32_t inValue) const {
  LmCheck(IsValidName(inName));
  return ChangeUserValue(mFolders[kUserLevel], inName, [inValue](const uint32_t*) {
    return inValue;
  });
}

bool WnPref::AddUserInt(const char* inName, uint32_t inIncrease) const {
  LmCheck(IsValidName(inName));
  return ChangeUserValue(mFolders[kUserLevel], inName, [inIncrease](const uint32_t* inOld) {
    return (inOld != nullptr ? *inOld : 0) + inIncrease;
  });
}

// The machine-wide file is the system's: read, never written.
bool WnPref::MayWriteMachineLevel() const { return false; }
