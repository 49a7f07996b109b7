#include "lmfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "lmerrorcode.h"
#include "pffile.h"

namespace {

constexpr int32_t kBufferSize = 32768;

char* CopyString(const char* inText) {
  if (inText == nullptr) return nullptr;
  const size_t length = std::strlen(inText);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) LmThrow(km_MemoryErr);
  std::memcpy(copy, inText, length + 1);
  return copy;
}

// Positions and lengths are 32-bit in this library.
int32_t CheckedPosition(int64_t inPosition) {
  if (inPosition > INT32_MAX) LmThrowFileErrno(EOVERFLOW, __FILE__, __LINE__);
  return static_cast<int32_t>(inPosition);
}

}  // namespace

LmFileLocator::LmFileLocator() : mIsSpecified(0), mPathStr(nullptr) {}

LmFileLocator::LmFileLocator(const LmFileLocator& inLocator)
    : mIsSpecified(inLocator.mIsSpecified), mPathStr(CopyString(inLocator.mPathStr)) {}

LmFileLocator& LmFileLocator::operator=(const LmFileLocator& inLocator) {
  CopyFrom(inLocator);
  return *this;
}

LmFileLocator::~LmFileLocator() { delete[] mPathStr; }

void LmFileLocator::SetPath(const char* inPath) {
  char* copy = CopyString(inPath);
  delete[] mPathStr;
  mPathStr = copy;
  mIsSpecified = 1;
}

void LmFileLocator::CopyFrom(const LmFileLocator& inLocator) {
  if (&inLocator == this) return;
  char* copy = CopyString(inLocator.mPathStr);
  delete[] mPathStr;
  mPathStr = copy;
  mIsSpecified = inLocator.mIsSpecified;
}

void LmFileLocator::Clear() {
  delete[] mPathStr;
  mPathStr = nullptr;
  mIsSpecified = 0;
}

LmFile::LmFile()
    : mIsOpen(0),
      mFilePerm(0),
      mByteCount(0),
      mFileDesc(-1),
      mOwnsFile(0),
      mBufferPos(0),
      mBufferEnd(0),
      mBufferIsRead(false),
      mDescPos(-1) {}

LmFile::LmFile(const LmFileLocator& inLocator) : LmFile() { CopyFrom(inLocator); }

LmFile::~LmFile() {
  if (!IsOpen() || IsCountOnly()) return;
  try {
    FlushWrites();
  } catch (const LmErrorCode&) {
    // The owner did not close the file; nobody is left to tell.
  }
  if (mOwnsFile) PfClose(mFileDesc);
}

void LmFile::RequireOpen() const {
  if (!IsOpen()) LmThrow(km_NotOpenErr);
}

void LmFile::Open(uint16_t inPerm, bool inOwnsFile, int inFileDesc) {
  // An open file is never reopened, not even for counting: its descriptor
  // and pending bytes would be lost.
  if (IsOpen()) LmThrow(km_AlreadyOpenErr);
  mByteCount = 0;
  mBufferPos = mBufferEnd = 0;
  mBufferIsRead = false;
  if ((inPerm & (km_WritePerm | km_CountOnlyPerm)) == (km_WritePerm | km_CountOnlyPerm)) {
    mFilePerm = inPerm;
    mFileDesc = -1;
    mOwnsFile = 0;
    mIsOpen = 1;
    return;
  }
  if (!IsSpecified() && inFileDesc == 0) LmThrow(km_FileNotSpecifiedErr);
  if (inFileDesc != 0) {
    mFileDesc = inFileDesc;
    mDescPos = -1;
  } else {
    PfAccess access;
    switch (inPerm) {
      case km_ReadPerm: access = PfAccess::kRead; break;
      case km_WritePerm: access = PfAccess::kWrite; break;
      case km_ReadPerm | km_WritePerm: access = PfAccess::kReadWrite; break;
      default: LmThrow(km_PermissionErr);
    }
    int desc = 0;
    const int error = PfOpenFile(GetPath(), access, &desc);
    if (error != 0) LmThrow(LmOpenErrnoToCode(error));
    mFileDesc = desc;
    mDescPos = 0;
  }
  mFilePerm = inPerm;
  mOwnsFile = inOwnsFile ? 1 : 0;
  mIsOpen = 1;
}

void LmFile::Close() {
  RequireOpen();
  if (IsCountOnly()) {
    mIsOpen = 0;
    return;
  }
  LmErrorCode flushError;
  bool flushFailed = false;
  try {
    FlushWrites();
  } catch (const LmErrorCode& error) {
    // The descriptor is closed anyway, so that the caller can delete the
    // partial file; the write error is raised afterwards.
    flushError = error;
    flushFailed = true;
    mBufferEnd = 0;
  }
  mBufferPos = mBufferEnd = 0;
  mBufferIsRead = false;
  if (mOwnsFile) {
    // The descriptor is released even when close fails, so a second Close
    // must not close the number again.
    mOwnsFile = 0;
    if (const int error = PfClose(mFileDesc)) LmThrowFileErrno(error, __FILE__, __LINE__);
  }
  mIsOpen = 0;
  mFileDesc = -1;
  if (flushFailed) LmRethrow(flushError);
}

void LmFile::EnsureBuffer() {
  if (mBuffer) return;
  mBuffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
  if (!mBuffer) LmThrow(km_MemoryErr);
}

int64_t LmFile::SeekDescriptor(int64_t inOffset, int inOrigin) {
  int64_t position = 0;
  if (const int error = PfSeek(mFileDesc, inOffset, inOrigin, &position)) {
    mDescPos = -1;
    LmThrowFileErrno(error, __FILE__, __LINE__);
  }
  mDescPos = position;
  return position;
}

int64_t LmFile::DescriptorPosition() {
  if (mDescPos < 0) SeekDescriptor(0, 1);
  return mDescPos;
}

int64_t LmFile::LogicalPosition() {
  if (mBufferIsRead) return DescriptorPosition() - (mBufferEnd - mBufferPos);
  return DescriptorPosition() + mBufferEnd;
}

void LmFile::WriteAll(const uint8_t* inBytes, int64_t inCount) {
  if (const int error = PfWrite(mFileDesc, inBytes, static_cast<size_t>(inCount))) {
    // Part of the bytes may have been written: the position is asked again.
    mDescPos = -1;
    LmThrowFileErrno(error, __FILE__, __LINE__);
  }
  if (mDescPos >= 0) mDescPos += inCount;
}

int64_t LmFile::ReadSome(uint8_t* outBytes, int64_t inCount) {
  size_t got = 0;
  if (const int error = PfRead(mFileDesc, outBytes, static_cast<size_t>(inCount), &got)) {
    LmThrowFileErrno(error, __FILE__, __LINE__);
  }
  if (mDescPos >= 0) mDescPos += static_cast<int64_t>(got);
  return static_cast<int64_t>(got);
}

void LmFile::FlushWrites() {
  if (mBufferIsRead || mBufferEnd == 0) return;
  const int32_t pending = mBufferEnd;
  mBufferEnd = 0;
  WriteAll(mBuffer.get(), pending);
}

void LmFile::DropReadAhead() {
  if (!mBufferIsRead) return;
  const int32_t unread = mBufferEnd - mBufferPos;
  mBufferPos = mBufferEnd = 0;
  mBufferIsRead = false;
  if (unread > 0) SeekDescriptor(-static_cast<int64_t>(unread), 1);
}

void LmFile::SettleBuffer() {
  FlushWrites();
  DropReadAhead();
}

int32_t LmFile::Read(void* outBuffer, int32_t inCount) {
  RequireOpen();
  if ((mFilePerm & km_ReadPerm) == 0) LmThrow(km_WrongPermErr);
  if (inCount <= 0) return 0;
  if (!mBufferIsRead) {
    FlushWrites();
    mBufferPos = mBufferEnd = 0;
    mBufferIsRead = true;
  }
  uint8_t* out = static_cast<uint8_t*>(outBuffer);
  int64_t done = 0;
  while (done < inCount) {
    const int32_t buffered = mBufferEnd - mBufferPos;
    if (buffered > 0) {
      const int32_t take = static_cast<int32_t>(std::min<int64_t>(buffered, inCount - done));
      std::memcpy(out + done, mBuffer.get() + mBufferPos, static_cast<size_t>(take));
      mBufferPos += take;
      done += take;
      continue;
    }
    const int64_t wanted = inCount - done;
    int64_t got;
    if (wanted >= kBufferSize) {
      got = ReadSome(out + done, wanted);
      done += got;
    } else {
      EnsureBuffer();
      got = ReadSome(mBuffer.get(), kBufferSize);
      mBufferPos = 0;
      mBufferEnd = static_cast<int32_t>(got);
    }
    if (got == 0) break;
  }
  if (done == 0) LmThrow(km_EndOfFileErr);
  return static_cast<int32_t>(done);
}

void LmFile::Write(const void* inBuffer, int32_t inCount) {
  RequireOpen();
  if ((mFilePerm & km_WritePerm) == 0) LmThrow(km_WrongPermErr);
  if (inCount <= 0) return;
  mByteCount += static_cast<uint32_t>(inCount);
  if (IsCountOnly()) return;
  DropReadAhead();
  const uint8_t* bytes = static_cast<const uint8_t*>(inBuffer);
  if (inCount >= kBufferSize) {
    FlushWrites();
    WriteAll(bytes, inCount);
    return;
  }
  EnsureBuffer();
  if (mBufferEnd + inCount > kBufferSize) FlushWrites();
  std::memcpy(mBuffer.get() + mBufferEnd, bytes, static_cast<size_t>(inCount));
  mBufferEnd += inCount;
}

int32_t LmFile::Seek(int inMode, int32_t inOffset) {
  if (inMode < 0 || inMode > 2) LmThrow(km_BadParamErr);
  RequireOpen();
  if (IsCountOnly()) LmThrowFileErrno(EBADF, __FILE__, __LINE__);
  if (inMode == 2) {
    SettleBuffer();
    return CheckedPosition(SeekDescriptor(inOffset, 2));
  }
  const int64_t target = inMode == 0 ? inOffset : LogicalPosition() + inOffset;
  // A position before the start fails as lseek does, leaving the position.
  if (target < 0) LmThrowFileErrno(EINVAL, __FILE__, __LINE__);
  if (mBufferIsRead) {
    // Within the read-ahead data the position moves without a system call.
    const int64_t bufferStart = DescriptorPosition() - mBufferEnd;
    if (target >= bufferStart && target <= DescriptorPosition()) {
      mBufferPos = static_cast<int32_t>(target - bufferStart);
      return CheckedPosition(target);
    }
    mBufferPos = mBufferEnd = 0;
    mBufferIsRead = false;
  } else {
    FlushWrites();
  }
  return CheckedPosition(SeekDescriptor(target, 0));
}

int32_t LmFile::Tell() {
  RequireOpen();
  if (IsCountOnly()) LmThrowFileErrno(EBADF, __FILE__, __LINE__);
  return CheckedPosition(LogicalPosition());
}

int32_t LmFile::GetLength() {
  if (IsCountOnly()) return static_cast<int32_t>(mByteCount);
  RequireOpen();
  FlushWrites();
  int64_t length = 0;
  if (const int error = PfLength(mFileDesc, &length)) LmThrowFileErrno(error, __FILE__, __LINE__);
  return CheckedPosition(length);
}

void LmFile::Delete() {
  if (!IsSpecified()) LmThrow(km_FileNotSpecifiedErr);
  if (IsOpen()) LmThrow(km_AlreadyOpenErr);
  PfRemoveFile(GetPath());
}
