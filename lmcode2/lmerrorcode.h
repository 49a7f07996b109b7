// The one exception type of the system, the error codes, and the precondition check.
#pragma once

#include <cstdint>

// Error codes. These are all the codes the system raises.
constexpr int32_t km_NoErr = 0;
constexpr int32_t km_GeneralErr = 1;
constexpr int32_t km_MemoryErr = 2;
constexpr int32_t km_UserCancelErr = 3;
constexpr int32_t km_FileNotSpecifiedErr = 4;
constexpr int32_t km_PermissionErr = 5;
constexpr int32_t km_TooManyFilesErr = 9;
constexpr int32_t km_FileNotFoundErr = 10;
constexpr int32_t km_AlreadyOpenErr = 11;
constexpr int32_t km_WrongPermErr = 12;
constexpr int32_t km_AccessDeniedErr = 14;
constexpr int32_t km_NotOpenErr = 15;
constexpr int32_t km_NotSameDeviceErr = 17;
constexpr int32_t km_EndOfFileErr = 18;
constexpr int32_t km_BadFileHandleErr = 20;
constexpr int32_t km_BadParamErr = 21;
constexpr int32_t km_DiskFullErr = 22;
constexpr int32_t km_NilObjectErr = 27;
constexpr int32_t km_BadFormatErr = 28;
constexpr int32_t km_RangeErr = 29;
constexpr int32_t km_FileExistsErr = 31;
constexpr int32_t km_WrongFileTypeErr = 32;
constexpr int32_t km_BadVersionErr = 33;
constexpr int32_t km_UnimplementedErr = 37;
constexpr int32_t km_BadDepthErr = 38;

// Sub-codes of km_BadFormatErr, which no platform error lies behind: what a
// GIF file's reader refuses, where that says more than damaged data. 0 is
// damaged data.
constexpr int32_t km_FrameOutsideScreen = 1;  // a frame does not fit in the logical screen

class LmErrorCode;
using LmErrorHook = void (*)(const LmErrorCode& inError);
using LmAssertHook = void (*)(const char* inFile, int32_t inLine);

// A plain value: code, sub-code (the platform error number behind the code,
// or a sub-code of the code's own), raising source file (at most
// 255 characters, kept length-prefixed and NUL-terminated) and line.
class LmErrorCode {
 public:
  LmErrorCode();
  LmErrorCode(int32_t inCode, const char* inFile, int32_t inLine);
  LmErrorCode(int32_t inCode, int32_t inSubCode, const char* inFile, int32_t inLine);
  // Passing an error on: copies inSource exactly and ignores the location
  // given, so the first raise's location survives.
  LmErrorCode(const LmErrorCode& inSource, const char* inFile, int32_t inLine);
  LmErrorCode(const LmErrorCode& inSource);
  LmErrorCode& operator=(const LmErrorCode& inSource);

  int32_t GetCode() const { return mCode; }
  int32_t GetSubCode() const { return mSubCode; }
  const unsigned char* GetFileNamePString() const { return mFileName; }
  const char* GetFileName() const { return reinterpret_cast<const char*>(mFileName + 1); }
  int32_t GetLine() const { return mLine; }

  static void SetErrorHook(LmErrorHook inHook);
  static void SetAssertHook(LmAssertHook inHook);
  static LmAssertHook GetAssertHook();

 private:
  void SetFileName(const char* inFile);
  void NotifyHook() const;

  int32_t mCode;
  int32_t mSubCode;
  unsigned char mFileName[257];
  int32_t mLine;
};

// The code for a failed open, from the C runtime error number (sub-code stays 0).
int32_t LmOpenErrnoToCode(int inErrno);
// The code for a failed operation on an open file; the error number becomes the sub-code.
int32_t LmFileErrnoToCode(int inErrno);

// Raising: construct with the raising location and throw by value.
#define LmThrow(code) throw LmErrorCode((code), __FILE__, __LINE__)
#define LmThrowSub(code, subCode) throw LmErrorCode((code), (subCode), __FILE__, __LINE__)
// Passing a caught error on from a clean-up handler, keeping its first location.
#define LmRethrow(error) throw LmErrorCode((error), __FILE__, __LINE__)
// Raises the error for a failed operation on an open file with the current errno.
[[noreturn]] void LmThrowFileErrno(int inErrno, const char* inFile, int32_t inLine);

// Reports a failed precondition. In the image library the report is
// "Assertion failed: <text>, file <f>, line <n>" on stderr and the program aborts.
[[noreturn]] void LmAssertFailed(const char* inText, const char* inFile, int32_t inLine);
// The engine-level form: only notifies the assertion hook; execution goes on.
void LmCheckFailed(const char* inFile, int32_t inLine);

#define LmAssert(cond) ((cond) ? static_cast<void>(0) : LmAssertFailed(#cond, __FILE__, __LINE__))
#define LmCheck(cond) ((cond) ? static_cast<void>(0) : LmCheckFailed(__FILE__, __LINE__))

#include <new>
#include <utility>

// Every allocation failure is code 2: objects of the system are created
// through LmNew, which never lets std::bad_alloc escape.
template <class T, class... Args>
T* LmNew(Args&&... inArgs) {
  T* object = nullptr;
  try {
    object = new (std::nothrow) T(std::forward<Args>(inArgs)...);
  } catch (const std::bad_alloc&) {
    // a member of the object could not be allocated
  }
  if (object == nullptr) LmThrow(km_MemoryErr);
  return object;
}

// The product of two sizes, or code 2 when it does not fit in 32 bits
// (no allocation of the system can be that large).
inline uint32_t LmCheckedSize(uint64_t inA, uint64_t inB) {
  const uint64_t product = inA * inB;
  if ((inA != 0 && product / inA != inB) || product > UINT32_MAX) LmThrow(km_MemoryErr);
  return static_cast<uint32_t>(product);
}
