/*
 * Exercises a memory block whose address is obtained by nested locks, with the order allocate,
 * lock, unlock, deallocate. A subclass counts how often the underlying lock and unlock steps run.
 * Locking without storage throws an error code, while calls out of order end in an assertion.
 */
#include "lmbuffer.h"

#include <gtest/gtest.h>

#include "lmerrorcode.h"

namespace {

class CountingBuffer : public LmBuffer {
 public:
  int locks = 0, unlocks = 0;

 protected:
  // Forwards to the base after counting, so the buffer behaves as usual while the test sees when
  // the hook runs.
  void* DoLock() override {
    ++locks;
    return LmBuffer::DoLock();
  }
  void DoUnlock() override {
    ++unlocks;
    LmBuffer::DoUnlock();
  }
};

TEST(LmBuffer, ZeroBytesYieldsAUsableBlock) {
  LmBuffer buffer;
  void* p = buffer.Allocate(0);
  ASSERT_NE(p, nullptr);
  *static_cast<unsigned char*>(p) = 7;
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_TRUE(buffer.IsAllocated());
  buffer.Deallocate();
  EXPECT_FALSE(buffer.IsAllocated());
}

TEST(LmBuffer, NestedLocksShareOneAddress) {
  CountingBuffer buffer;
  void* p = buffer.Allocate(16);
  EXPECT_EQ(buffer.Lock(), p);
  EXPECT_EQ(buffer.Lock(), p);
  EXPECT_EQ(buffer.Lock(), p);
  // Only the change from unlocked to locked reaches DoLock; the two inner locks just raise the
  // count. DoUnlock likewise waits for the last of the three unlocks.
  EXPECT_EQ(buffer.locks, 1);
  buffer.Unlock();
  buffer.Unlock();
  EXPECT_EQ(buffer.unlocks, 0);
  EXPECT_TRUE(buffer.IsLocked());
  buffer.Unlock();
  EXPECT_EQ(buffer.unlocks, 1);
  EXPECT_FALSE(buffer.IsLocked());
  buffer.Deallocate();
}

TEST(LmBuffer, ReallocateAfterDeallocate) {
  LmBuffer buffer;
  buffer.Allocate(10);
  buffer.Deallocate();
  EXPECT_EQ(buffer.GetSize(), 0u);
  auto* p = static_cast<unsigned char*>(buffer.Allocate(1000));
  // Writing the last byte shows the new block has the new size, not the earlier 10 bytes.
  p[999] = 1;
  EXPECT_EQ(buffer.GetSize(), 1000u);
  buffer.Deallocate();
}

TEST(LmBuffer, NoStorageAndRefusedMemory) {
  LmBuffer buffer;
  try {
    buffer.Lock();
    FAIL();
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_NilObjectErr);
  }
  // The caller owns the new buffer, which starts without storage and so can be deleted at once.
  LmBaseBuffer* fresh = buffer.NewEmpty();
  EXPECT_FALSE(fresh->IsAllocated());
  delete fresh;
}

TEST(LmBufferDeathTest, MisuseAsserts) {
  LmBuffer buffer;
  // Each death statement runs in a child process, so the parent's buffer keeps its state and the
  // lines between move it to the next one: no block, block locked, block unlocked.
  EXPECT_DEATH(buffer.Unlock(), "Assertion failed: mLockCount");
  EXPECT_DEATH(buffer.Deallocate(), "Assertion failed: mAllocatedFlag");
  buffer.Allocate(4);
  buffer.Lock();
  EXPECT_DEATH(buffer.Deallocate(), "Assertion failed: mLockCount == 0");
  buffer.Unlock();
  EXPECT_DEATH(buffer.Allocate(4), "Assertion failed: !mAllocatedFlag");
  buffer.Deallocate();
}

}  // namespace
