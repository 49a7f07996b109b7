// What the Win32 side of the platform layer shares: text at the system's
// calls is UTF-16 (pfwide.h), paths long enough to pass the system's 260-character limit
// take the "\\?\" form, and the system's errors become the C runtime's error
// numbers as the C runtime itself turns them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "pfidentity.h"
#include "pfplace.h"
#include "pfwide.h"

// The path for a system call: UTF-16, and, when it is too long for the plain
// form, made absolute with "\\?\" (or "\\?\UNC\") in front, which lifts the
// limit of 260 characters.
std::wstring PfSystemPath(const char* inPath);

// The C runtime's error number for a system error code (GetLastError): the
// C runtime's own table, with a full disk also ENOSPC when the system says
// so in its other words (ERROR_HANDLE_DISK_FULL), and EBUSY, not EACCES, for
// a file that another program holds open unshared or locked (sharing and
// lock violations).
int PfErrnoFromSystemError(unsigned long inError);
// The same for the calling thread's last error.
int PfLastErrno();

// A handle closed when its holder goes.
class PfHandle {
 public:
  PfHandle() = default;
  explicit PfHandle(HANDLE inHandle) : mHandle(inHandle) {}
  ~PfHandle() { Reset(); }
  PfHandle(const PfHandle&) = delete;
  PfHandle& operator=(const PfHandle&) = delete;

  HANDLE Get() const { return mHandle; }
  bool IsOpen() const { return mHandle != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE inHandle = INVALID_HANDLE_VALUE) {
    if (IsOpen()) CloseHandle(mHandle);
    mHandle = inHandle;
  }
  HANDLE Release() {
    const HANDLE handle = mHandle;
    mHandle = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE mHandle = INVALID_HANDLE_VALUE;
};

// Every other opener may read, write, rename and remove the file meanwhile,
// as on POSIX systems.
inline constexpr DWORD kPfShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open folder. Its handle shares no removal, so while it is held the
// folder cannot be renamed, removed or replaced (nor can a folder above it
// be renamed): its full path, taken from the handle, names it all that time.
class PfFolder {
 public:
  PfFolder(HANDLE inHandle, std::string inPath, std::wstring inSystemPath)
      : mHandle(inHandle), mPath(std::move(inPath)), mSystemPath(std::move(inSystemPath)) {}
  ~PfFolder() { CloseHandle(mHandle); }
  PfFolder(const PfFolder&) = delete;
  PfFolder& operator=(const PfFolder&) = delete;

  HANDLE Handle() const { return mHandle; }
  const std::string& Path() const { return mPath; }
  const std::wstring& SystemPath() const { return mSystemPath; }

 private:
  const HANDLE mHandle;
  const std::string mPath;
  const std::wstring mSystemPath;
};

// The open file's identity: volume serial number, file index, size, last
// write and last change. 0 or the error number.
int PfIdentityOf(HANDLE inFile, PfIdentity* outIdentity);
// Opens the file at inPlace with inAccess, shared with every other opener, a
// link there not followed, and checks that it is a regular file (EINVAL
// otherwise, a link among them); its identity in outIdentity. 0 or the error
// number.
int PfOpenRegular(const PfPlace& inPlace, DWORD inAccess, PfHandle* outFile,
                  PfIdentity* outIdentity);
// Whether the open entry is a link (a symbolic link or a junction): a reparse
// point that stands for another name.
bool PfIsLink(HANDLE inEntry);

// The full path of an open file or folder ("\\?\" and the drive's path).
int PfFinalPathOf(HANDLE inEntry, std::wstring* outPath);

// The path of a name in an open folder, for the system's calls.
std::wstring PfSystemPathOf(const PfPlace& inPlace);
