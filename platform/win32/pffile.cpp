#include "pffile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "pfwin32.h"

// A descriptor is a C runtime descriptor that holds the file's handle; the
// reads, writes and seeks go to the handle.

namespace {

// A read or write that the handle's access does not allow is a bad
// descriptor, as the C runtime reports it, not a refused access.
int TransferErrno() {
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED ? EBADF : PfErrnoFromSystemError(error);
}

HANDLE HandleOf(int inDesc) { return reinterpret_cast<HANDLE>(_get_osfhandle(inDesc)); }

// A descriptor for the handle, never 0 (free when the program has no
// standard input). The handle is closed when no descriptor can be made.
int DescriptorFor(HANDLE inHandle, int inFlags, int* outDesc) {
  int desc = _open_osfhandle(reinterpret_cast<intptr_t>(inHandle), inFlags | _O_BINARY);
  if (desc < 0) {
    const int error = errno;
    CloseHandle(inHandle);
    return error;
  }
  if (desc == 0) {
    const int moved = _dup(desc);
    const int error = errno;
    _close(desc);
    if (moved < 0) return error;
    desc = moved;
  }
  *outDesc = desc;
  return 0;
}

}  // namespace

int PfOpenFile(const char* inPath, PfAccess inAccess, int* outDesc) {
  DWORD access = GENERIC_READ;
  DWORD creation = OPEN_EXISTING;
  int flags = _O_RDONLY;
  if (inAccess == PfAccess::kWrite) {
    access = GENERIC_WRITE;
    creation = CREATE_ALWAYS;
    flags = _O_WRONLY;
  } else if (inAccess == PfAccess::kReadWrite) {
    access = GENERIC_READ | GENERIC_WRITE;
    flags = _O_RDWR;
  }
  const HANDLE handle =
      CreateFileW(PfSystemPath(inPath).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PfLastErrno();
  return DescriptorFor(handle, flags, outDesc);
}

int PfOpenScratchFile(int* outDesc) {
  static std::atomic<unsigned> sCount{0};
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return PfLastErrno();
  for (int attempt = 0;; ++attempt) {
    const std::wstring name = std::wstring(folder) + L"trimwise-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(sCount.fetch_add(1)) + L".tmp";
    const HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return DescriptorFor(handle, _O_RDWR, outDesc);
    // A name left by an earlier process of the same number: take the next.
    if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) return PfLastErrno();
  }
}

int PfRead(int inDesc, void* outBytes, size_t inCount, size_t* outCount) {
  const HANDLE handle = HandleOf(inDesc);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  DWORD got = 0;
  const DWORD wanted = inCount > MAXDWORD ? MAXDWORD : static_cast<DWORD>(inCount);
  if (!ReadFile(handle, outBytes, wanted, &got, nullptr)) {
    // The other end of a pipe went: the end of the data, as the C runtime has it.
    const DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) return TransferErrno();
    got = 0;
  }
  *outCount = got;
  return 0;
}

int PfWrite(int inDesc, const void* inBytes, size_t inCount) {
  const HANDLE handle = HandleOf(inDesc);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  const char* bytes = static_cast<const char*>(inBytes);
  while (inCount > 0) {
    const DWORD chunk = inCount > 0x40000000 ? 0x40000000 : static_cast<DWORD>(inCount);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, chunk, &written, nullptr)) return TransferErrno();
    // A write that makes no progress is a full device.
    if (written == 0) return ENOSPC;
    bytes += written;
    inCount -= written;
  }
  return 0;
}

int PfSeek(int inDesc, int64_t inOffset, int inOrigin, int64_t* outPosition) {
  const HANDLE handle = HandleOf(inDesc);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  const DWORD method = inOrigin == 0 ? FILE_BEGIN : inOrigin == 1 ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER offset;
  offset.QuadPart = inOffset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, offset, &position, method)) return PfLastErrno();
  *outPosition = position.QuadPart;
  return 0;
}

int PfLength(int inDesc, int64_t* outLength) {
  const HANDLE handle = HandleOf(inDesc);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle, &length)) return PfLastErrno();
  *outLength = length.QuadPart;
  return 0;
}

int PfClose(int inDesc) { return _close(inDesc) == 0 ? 0 : errno; }

int PfRemoveFile(const char* inPath) {
  return DeleteFileW(PfSystemPath(inPath).c_str()) ? 0 : PfLastErrno();
}
