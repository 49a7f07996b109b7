/*
 * Exercises the error object that carries a code, a platform error number and the place of the
 * first raise, along with the helpers that throw it. Tests check that the place survives
 * rethrowing, that errno values map to codes, and that hooks are notified. The hooks are shared by
 * the whole process, so a test that sets one clears it before it ends. Assertions, failed
 * allocations and size overflow come last.
 */
#include "lmerrorcode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

int gHookCalls = 0;
void CountingHook(const LmErrorCode&) { ++gHookCalls; }

TEST(LmErrorCode, StoresFieldsAndKeepsAtMost255FileCharacters) {
  const std::string longPath(300, 'p');
  const LmErrorCode error(km_DiskFullErr, ENOSPC, longPath.c_str(), 42);
  EXPECT_EQ(error.GetCode(), km_DiskFullErr);
  EXPECT_EQ(error.GetSubCode(), ENOSPC);
  EXPECT_EQ(error.GetLine(), 42);
  // The first byte of this form is the length, and 255 is the most a byte can hold; the 300
  // characters are cut to fit.
  EXPECT_EQ(error.GetFileNamePString()[0], 255);
  EXPECT_EQ(std::string(error.GetFileName()), longPath.substr(0, 255));

  // Exactly at the limit, so nothing may be cut, and the copy must carry the full name.
  const std::string exact(255, 'q');
  const LmErrorCode copy(LmErrorCode(km_MemoryErr, exact.c_str(), 1));
  EXPECT_EQ(std::string(copy.GetFileName()), exact);
}

TEST(LmErrorCode, HookCalledOnlyForNonZeroCodeOrSubCode) {
  LmErrorCode::SetErrorHook(CountingHook);
  gHookCalls = 0;
  LmErrorCode none(0, 0, "f", 1);
  EXPECT_EQ(gHookCalls, 0);
  LmErrorCode subOnly(0, 5, "f", 1);
  EXPECT_EQ(gHookCalls, 1);
  LmErrorCode code(km_GeneralErr, "f", 1);
  EXPECT_EQ(gHookCalls, 2);
  LmErrorCode copied(code);  // copies do not notify
  EXPECT_EQ(gHookCalls, 2);
  LmErrorCode::SetErrorHook(nullptr);
}

// Inner must stay on the very next line, because its throw records that line number.
const int kInnerLine = __LINE__ + 1;
void Inner() { LmThrowSub(km_DiskFullErr, ENOSPC); }
void Middle() {
  try {
    Inner();
  } catch (const LmErrorCode& error) {
    LmRethrow(error);
  }
}
void Outer() {
  try {
    Middle();
  } catch (const LmErrorCode& error) {
    // Offers a different file and line to show that they are ignored when an error already has a
    // place.
    throw LmErrorCode(error, "elsewhere.cpp", 9999);
  }
}

TEST(LmErrorCode, PassedOnThroughHandlersKeepsFirstRaise) {
  try {
    Outer();
    FAIL() << "no error";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_DiskFullErr);
    EXPECT_EQ(error.GetSubCode(), ENOSPC);
    EXPECT_NE(std::string(error.GetFileName()).find("lmerrorcode_test.cpp"), std::string::npos);
    EXPECT_EQ(error.GetLine(), kInnerLine);
  }
}

TEST(LmErrorCode, OpenErrnoMapping) {
  const struct {
    int err;
    int32_t code;
  } cases[] = {{ENOENT, 10}, {EACCES, 14}, {EBUSY, 14}, {EEXIST, 12}, {EINVAL, 12},
               {EMFILE, 9},  {ENOSPC, 1},  {EIO, 1},    {0, 1}};
  // Zero and unlisted numbers such as EIO fall back to code 1.
  for (const auto& c : cases) EXPECT_EQ(LmOpenErrnoToCode(c.err), c.code) << "errno " << c.err;
}

TEST(LmErrorCode, OpenFileErrnoMapping) {
  const struct {
    int err;
    int32_t code;
  } cases[] = {{ENOENT, 10}, {E2BIG, 21},  {EBADF, 20},  {EAGAIN, 9}, {ENOMEM, 2},
               {EACCES, 5},  {EBUSY, 5},   {EEXIST, 31}, {EXDEV, 17}, {EINVAL, 21},
               {EMFILE, 9},  {ENOSPC, 22}, {ERANGE, 29}, {EIO, 1},    {EPIPE, 1}};
  // The same errno can map differently from the open case: EACCES gives 5 here but 14 there, and
  // EEXIST 31 instead of 12.
  for (const auto& c : cases) EXPECT_EQ(LmFileErrnoToCode(c.err), c.code) << "errno " << c.err;
  try {
    LmThrowFileErrno(ENOSPC, "f", 3);
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_DiskFullErr);
    EXPECT_EQ(error.GetSubCode(), ENOSPC);
  }
}

TEST(LmAssertDeathTest, ReportsConditionTextFileAndLine) {
  const int inIndex = 5, mTableSize = 4;
  // The pattern is one that GoogleTest's simple expressions on Windows take too.
  const std::string line = std::to_string(__LINE__ + 3);
  const std::string report =
      "Assertion failed: inIndex < mTableSize && mTableSize >= 2, file .*lmerrorcode_test.cpp, ";
  EXPECT_DEATH(LmAssert(inIndex < mTableSize && mTableSize >= 2), report + "line " + line);
  EXPECT_DEATH(LmAssert(0), "Assertion failed: 0, file ");
}

int gAssertHookLine = 0;
void RecordAssert(const char*, int32_t inLine) { gAssertHookLine = inLine; }

TEST(LmAssert, EngineFormOnlyNotifiesTheHook) {
  LmErrorCode::SetAssertHook(RecordAssert);
  gAssertHookLine = 0;
  // Execution continues after the failed check, which is why its line can be compared below; the
  // next line computes it as its own number minus one.
  LmCheck(1 == 2);
  const int expected = __LINE__ - 1;
  LmErrorCode::SetAssertHook(nullptr);
  EXPECT_EQ(gAssertHookLine, expected);
}

// Volatile, so the compiler must really store the pointer.
void* volatile gKeep = nullptr;

TEST(LmNew, AllocationFailureIsMemoryError) {
  // Half the address space: more than any 32-bit or 64-bit process gets.
  struct Huge {
    char bytes[PTRDIFF_MAX];
  };
  try {
    gKeep = LmNew<Huge>();  // stored so the allocation cannot be elided
    delete static_cast<Huge*>(gKeep);
    FAIL() << "an allocation of half the address space succeeded";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_MemoryErr);
  }
  // The product is 4295032832, which is 65536 past 2^32 and would wrap to a small size. The next
  // pair gives 4294836225, which still fits in 32 bits.
  EXPECT_THROW(LmCheckedSize(65536, 65537), LmErrorCode);
  EXPECT_EQ(LmCheckedSize(65535, 65535), 65535u * 65535u);
}

}  // namespace
