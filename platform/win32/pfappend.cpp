#include "pfappend.h"

#include <cerrno>
#include <string>

#include "pfwin32.h"

int PfAppendFile::Open(const char* inPath) {
  Close();
  const HANDLE file = CreateFileW(PfSystemPath(inPath).c_str(), GENERIC_WRITE, kPfShareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return PfLastErrno();
  mHandle = reinterpret_cast<intptr_t>(file);
  return 0;
}

int PfAppendFile::Append(std::string_view inText) {
  const HANDLE file = reinterpret_cast<HANDLE>(mHandle);
  std::string text;
  for (const char c : inText) {
    if (c == '\n') text += '\r';
    text += c;
  }
  // The whole file is locked for the write: the end does not move meanwhile.
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return PfLastErrno();
  }
  int error = 0;
  LARGE_INTEGER end{};
  const LARGE_INTEGER none{};
  if (!SetFilePointerEx(file, none, &end, FILE_END)) error = PfLastErrno();
  size_t done = 0;
  while (error == 0 && done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(file, text.data() + done, DWORD(text.size() - done), &written, nullptr)) {
      error = PfLastErrno();
    } else if (written == 0) {
      error = ENOSPC;
    }
    done += written;
  }
  // Half a record is no record: the file goes back to where it ended.
  if (error != 0 && done != 0 && SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) {
    SetEndOfFile(file);
  }
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  return error;
}

void PfAppendFile::Close() {
  if (mHandle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(mHandle));
  mHandle = -1;
}
