#include "mizerfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "pftemporary.h"

namespace {

// The size of the open stream's file when it is a regular file of at least
// one byte and a 32-bit size; 0 otherwise. Leaves the position at the end.
uint32_t StreamSize(FILE* inStream) {
  struct stat info;
  if (fstat(fileno(inStream), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (fseeko(inStream, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(inStream);
  if (end <= 0 || static_cast<uint64_t>(end) > UINT32_MAX) return 0;
  return static_cast<uint32_t>(end);
}

std::string CopyOf(const char* inText) {
  try {
    return std::string(inText);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

// Makes a finished rename durable; nothing to undo when that fails.
void SyncFolder(const std::string& inFolder) {
  const int fd = open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

uint32_t GetFileSize(const char* inPath) {
  FILE* stream = std::fopen(inPath, "rb");
  if (stream == nullptr) return 0;
  const uint32_t size = StreamSize(stream);
  std::fclose(stream);
  return size;
}

std::unique_ptr<uint8_t[]> ReadWholeFile(const char* inPath, uint32_t* outSize) {
  FILE* stream = std::fopen(inPath, "rb");
  if (stream == nullptr) return nullptr;
  std::unique_ptr<uint8_t[]> data;
  const uint32_t size = StreamSize(stream);
  if (size != 0 && fseeko(stream, 0, SEEK_SET) == 0) {
    data.reset(new (std::nothrow) uint8_t[size]);
    if (data != nullptr && std::fread(data.get(), size, 1, stream) != 1) data.reset();
  }
  std::fclose(stream);
  if (data != nullptr) *outSize = size;
  return data;
}

void WriteWholeFile(const char* inPath, const void* inData, uint32_t inSize, mode_t inMode) {
  const std::string path = CopyOf(inPath);
  const size_t slash = path.rfind('/');
  std::string folder;
  std::string temp;
  try {
    folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    temp = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
           path.substr(slash == std::string::npos ? 0 : slash + 1) + kPfTemporaryMark + "XXXXXX";
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) LmThrowSub(km_GeneralErr, errno);
  // The lock tells MizerStaleTemporaries that the file is being written.
  flock(fd, LOCK_EX);
  FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    LmThrowSub(km_GeneralErr, error);
  }
  bool done = fchmod(fd, inMode) == 0 &&
              (inSize == 0 || std::fwrite(inData, inSize, 1, stream) == 1) &&
              std::fflush(stream) == 0 && fsync(fd) == 0;
  int error = errno;
  if (std::fclose(stream) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && std::rename(temp.c_str(), path.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(temp.c_str());
    LmThrowSub(km_GeneralErr, error);
  }
  SyncFolder(folder);
}

bool EndsWithNoCase(const char* inText, const char* inSuffix) {
  const size_t textLength = std::strlen(inText);
  const size_t suffixLength = std::strlen(inSuffix);
  if (suffixLength == 0 || suffixLength > textLength) return false;
  const char* text = inText + textLength - suffixLength;
  for (size_t i = suffixLength; i-- > 0;) {
    const int wanted = static_cast<unsigned char>(inSuffix[i]);
    const int found = static_cast<unsigned char>(text[i]);
    if (found != std::toupper(wanted) && found != std::tolower(wanted)) return false;
  }
  return true;
}

bool OpensAsFile(const char* inPath) {
  // Checked before opening: opening a FIFO would wait for a writer.
  struct stat info;
  if (stat(inPath, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FILE* stream = std::fopen(inPath, "rb");
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

void MakeBackup(const char* inPath, const MizerPrefs& inPrefs) {
  if (inPrefs.ReadIntOr(kPrefBackup, 1) == 0) return;
  uint32_t size = 0;
  const std::unique_ptr<uint8_t[]> data = ReadWholeFile(inPath, &size);
  if (data == nullptr) LmThrow(km_GeneralErr);
  std::string backup = CopyOf(inPath);
  try {
    backup += ".BAK";
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  if (inPrefs.ReadIntOr(kPrefOverwriteBackup, 0) == 0) {
    // An existing backup holds an older state of the file and is kept.
    FILE* existing = std::fopen(backup.c_str(), "r");
    if (existing != nullptr) {
      std::fclose(existing);
      return;
    }
  }
  // A private file keeps a private backup.
  struct stat info;
  const mode_t mode = stat(inPath, &info) == 0 ? (info.st_mode & 0777) : 0600;
  WriteWholeFile(backup.c_str(), data.get(), size, mode);
}
