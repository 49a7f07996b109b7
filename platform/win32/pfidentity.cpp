#include "pfidentity.h"

#include <cerrno>

#include "pfwin32.h"

namespace {

// 100-nanosecond ticks since 1601 as nanoseconds since 1970.
int64_t NanosecondsSince1970(int64_t inTicks) { return (inTicks - 116444736000000000LL) * 100; }

int64_t TicksOf(const FILETIME& inTime) {
  return int64_t(inTime.dwHighDateTime) << 32 | inTime.dwLowDateTime;
}

}  // namespace

int PfIdentityOf(HANDLE inFile, PfIdentity* outIdentity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(inFile, &info)) return PfLastErrno();
  outIdentity->mDevice = info.dwVolumeSerialNumber;
  outIdentity->mFile = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  outIdentity->mSize = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  outIdentity->mModified = NanosecondsSince1970(TicksOf(info.ftLastWriteTime));
  // The change time moves with the attributes too; a system without it
  // gives the last write.
  FILE_BASIC_INFO basic;
  outIdentity->mChanged = GetFileInformationByHandleEx(inFile, FileBasicInfo, &basic, sizeof basic)
                              ? NanosecondsSince1970(basic.ChangeTime.QuadPart)
                              : outIdentity->mModified;
  return 0;
}

int PfOpenRegular(const PfPlace& inPlace, DWORD inAccess, PfHandle* outFile,
                  PfIdentity* outIdentity) {
  const std::wstring path = PfSystemPathOf(inPlace);
  // Folders open only with backup semantics, so they are never opened here.
  PfHandle file(CreateFileW(path.c_str(), inAccess, kPfShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = GetLastError();
    // A folder refuses the open: it is not a regular file.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return EINVAL;
    }
    return PfErrnoFromSystemError(error);
  }
  if (GetFileType(file.Get()) != FILE_TYPE_DISK || PfIsLink(file.Get())) return EINVAL;
  if (const int error = PfIdentityOf(file.Get(), outIdentity)) return error;
  outFile->Reset(file.Release());
  return 0;
}

int PfIdentifyFile(const PfPlace& inFile, PfIdentity* outIdentity) {
  PfHandle file;
  return PfOpenRegular(inFile, GENERIC_READ, &file, outIdentity);
}

int PfIdentifyFolder(const PfFolder& inFolder, PfIdentity* outIdentity) {
  return PfIdentityOf(inFolder.Handle(), outIdentity);
}
