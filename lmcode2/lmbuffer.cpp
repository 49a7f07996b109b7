#include "lmbuffer.h"

#include <cstdlib>

#include "lmerrorcode.h"

LmBaseBuffer::LmBaseBuffer()
    : mLockCount(0), mLockedPtr(nullptr), mSize(0), mAllocatedFlag(false) {}

LmBaseBuffer::~LmBaseBuffer() = default;

LmBaseBuffer* LmBaseBuffer::NewEmpty() const {
  LmCheck(0);
  LmThrow(km_UnimplementedErr);
}

void* LmBaseBuffer::Allocate(uint32_t inSize) {
  LmAssert(!mAllocatedFlag);
  mSize = inSize;
  void* address = nullptr;
  try {
    address = DoAllocate(inSize);
  } catch (const LmErrorCode& error) {
    mSize = 0;
    LmRethrow(error);
  }
  mAllocatedFlag = true;
  return address;
}

void LmBaseBuffer::Deallocate() {
  LmAssert(mAllocatedFlag);
  LmAssert(mLockCount == 0);
  mAllocatedFlag = false;
  DoFree();
  mSize = 0;
}

void* LmBaseBuffer::Lock() {
  if (mLockCount == 0) mLockedPtr = DoLock();
  ++mLockCount;
  return mLockedPtr;
}

void LmBaseBuffer::Unlock() {
  LmAssert(mLockCount);
  if (mLockCount == 1) {
    DoUnlock();
    mLockCount = 0;
  } else {
    --mLockCount;
  }
}

LmBuffer::LmBuffer() : mMemoryPtr(nullptr) {}

LmBuffer::~LmBuffer() = default;

LmBaseBuffer* LmBuffer::NewEmpty() const { return LmNew<LmBuffer>(); }

void* LmBuffer::DoLock() {
  if (mMemoryPtr == nullptr) LmThrow(km_NilObjectErr);
  return mMemoryPtr;
}

void LmBuffer::DoUnlock() {
  if (mMemoryPtr == nullptr) LmThrow(km_NilObjectErr);
}

void* LmBuffer::DoAllocate(uint32_t inSize) {
  mMemoryPtr = std::malloc(inSize == 0 ? 1 : inSize);
  if (mMemoryPtr == nullptr) LmThrow(km_MemoryErr);
  return mMemoryPtr;
}

void LmBuffer::DoFree() {
  if (mMemoryPtr == nullptr) LmThrow(km_NilObjectErr);
  std::free(mMemoryPtr);
  mMemoryPtr = nullptr;
}
