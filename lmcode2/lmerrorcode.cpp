#include "lmerrorcode.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<LmErrorHook> gErrorHook{nullptr};
std::atomic<LmAssertHook> gAssertHook{nullptr};
}  // namespace

LmErrorCode::LmErrorCode() : mCode(0), mSubCode(0), mFileName{0, 0}, mLine(0) {}

LmErrorCode::LmErrorCode(int32_t inCode, const char* inFile, int32_t inLine)
    : LmErrorCode(inCode, 0, inFile, inLine) {}

LmErrorCode::LmErrorCode(int32_t inCode, int32_t inSubCode, const char* inFile, int32_t inLine)
    : mCode(inCode), mSubCode(inSubCode), mLine(inLine) {
  SetFileName(inFile);
  NotifyHook();
}

LmErrorCode::LmErrorCode(const LmErrorCode& inSource, const char*, int32_t)
    : LmErrorCode(inSource) {}

LmErrorCode::LmErrorCode(const LmErrorCode& inSource) { *this = inSource; }

LmErrorCode& LmErrorCode::operator=(const LmErrorCode& inSource) {
  mCode = inSource.mCode;
  mSubCode = inSource.mSubCode;
  const unsigned length = inSource.mFileName[0];
  for (unsigned i = 0; i <= length; ++i) mFileName[i] = inSource.mFileName[i];
  mFileName[length + 1] = 0;
  mLine = inSource.mLine;
  return *this;
}

void LmErrorCode::SetFileName(const char* inFile) {
  unsigned length = 0;
  if (inFile != nullptr) {
    while (length < 255 && inFile[length] != 0) {
      mFileName[length + 1] = static_cast<unsigned char>(inFile[length]);
      ++length;
    }
  }
  mFileName[0] = static_cast<unsigned char>(length);
  mFileName[length + 1] = 0;
}

void LmErrorCode::NotifyHook() const {
  if (mCode == 0 && mSubCode == 0) return;
  if (LmErrorHook hook = gErrorHook.load()) hook(*this);
}

void LmErrorCode::SetErrorHook(LmErrorHook inHook) { gErrorHook.store(inHook); }
void LmErrorCode::SetAssertHook(LmAssertHook inHook) { gAssertHook.store(inHook); }
LmAssertHook LmErrorCode::GetAssertHook() { return gAssertHook.load(); }

int32_t LmOpenErrnoToCode(int inErrno) {
  switch (inErrno) {
    case ENOENT: return km_FileNotFoundErr;
    // A file that another program holds is refused as the C runtime refuses
    // it; the error number, where it goes with the code, says why.
    case EACCES:
    case EBUSY: return km_AccessDeniedErr;
    case EEXIST:
    case EINVAL: return km_WrongPermErr;
    case EMFILE: return km_TooManyFilesErr;
    default: return km_GeneralErr;
  }
}

int32_t LmFileErrnoToCode(int inErrno) {
  switch (inErrno) {
    case ENOENT: return km_FileNotFoundErr;
    case E2BIG: return km_BadParamErr;
    case EBADF: return km_BadFileHandleErr;
    case EAGAIN: return km_TooManyFilesErr;
    case ENOMEM: return km_MemoryErr;
    case EACCES:
    case EBUSY: return km_PermissionErr;
    case EEXIST: return km_FileExistsErr;
    case EXDEV: return km_NotSameDeviceErr;
    case EINVAL: return km_BadParamErr;
    case EMFILE: return km_TooManyFilesErr;
    case ENOSPC: return km_DiskFullErr;
    case ERANGE: return km_RangeErr;
    default: return km_GeneralErr;
  }
}

void LmThrowFileErrno(int inErrno, const char* inFile, int32_t inLine) {
  throw LmErrorCode(LmFileErrnoToCode(inErrno), inErrno, inFile, inLine);
}

static void NotifyAssertHook(const char* inFile, int32_t inLine) {
  if (LmAssertHook hook = gAssertHook.load()) hook(inFile, inLine);
}

void LmAssertFailed(const char* inText, const char* inFile, int32_t inLine) {
  NotifyAssertHook(inFile, inLine);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", inText, inFile,
               static_cast<int>(inLine));
  std::fflush(stderr);
  std::abort();
}

void LmCheckFailed(const char* inFile, int32_t inLine) { NotifyAssertHook(inFile, inLine); }
