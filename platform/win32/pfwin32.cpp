#include "pfwin32.h"

#include <windows.h>

#include <cerrno>

namespace {

// Paths at or beyond this length take the long form; CreateDirectoryW leaves
// room for an 8.3 name within MAX_PATH, hence the margin.
constexpr size_t kLongPathFrom = MAX_PATH - 12;

}  // namespace

std::wstring PfWide(std::string_view inText) {
  if (inText.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, inText.data(), static_cast<int>(inText.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, inText.data(), static_cast<int>(inText.size()), wide.data(),
                      length);
  return wide;
}

std::string PfNarrow(std::wstring_view inText) {
  if (inText.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, inText.data(), static_cast<int>(inText.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, inText.data(), static_cast<int>(inText.size()), narrow.data(),
                      length, nullptr, nullptr);
  return narrow;
}

std::optional<std::wstring> PfFullPath(const std::wstring& inPath) {
  const DWORD needed = GetFullPathNameW(inPath.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(inPath.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  return full;
}

std::wstring PfSystemPath(const char* inPath) {
  std::wstring path = PfWide(inPath);
  if (path.size() < kLongPathFrom || path.starts_with(L"\\\\?\\")) return path;
  // The long form is taken as it stands: no "/" as separator, no "." or "..",
  // so the full path is formed first.
  const std::optional<std::wstring> full = PfFullPath(path);
  if (!full) return path;
  if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

int PfErrnoFromSystemError(unsigned long inError) {
  switch (inError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED: return EACCES;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_DIRECT_ACCESS_HANDLE: return EBADF;
    case ERROR_ARENA_TRASHED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_INVALID_BLOCK:
    case ERROR_NOT_ENOUGH_QUOTA: return ENOMEM;
    case ERROR_BAD_ENVIRONMENT: return E2BIG;
    case ERROR_BAD_FORMAT: return ENOEXEC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NO_PROC_SLOTS:
    case ERROR_MAX_THRDS_REACHED:
    case ERROR_NESTING_NOT_ALLOWED: return EAGAIN;
    case ERROR_BROKEN_PIPE: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WAIT_NO_CHILDREN:
    case ERROR_CHILD_NOT_COMPLETE: return ECHILD;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    // Another program holds the file open without sharing it, or holds a
    // lock on part of it: the file is in use, not refused to this user.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    default: break;
  }
  // The other write-protect to sharing-buffer errors are refused access; the
  // bad-executable range cannot run.
  if (inError >= ERROR_WRITE_PROTECT && inError <= ERROR_SHARING_BUFFER_EXCEEDED) return EACCES;
  if (inError >= ERROR_INVALID_STARTING_CODESEG && inError <= ERROR_INFLOOP_IN_RELOC_CHAIN) {
    return ENOEXEC;
  }
  return EINVAL;
}

int PfLastErrno() { return PfErrnoFromSystemError(GetLastError()); }
