// Pixel storage of one real image: the abstract buffer with its bookkeeping
// (allocation, size, lock count) and the one concrete kind, a heap block.
#pragma once

#include <cstdint>

class LmBaseBuffer {
 public:
  LmBaseBuffer();
  virtual ~LmBaseBuffer();
  LmBaseBuffer(const LmBaseBuffer&) = delete;
  LmBaseBuffer& operator=(const LmBaseBuffer&) = delete;

  // A new, empty buffer of the same kind, owned by the caller.
  virtual LmBaseBuffer* NewEmpty() const;

  bool IsAllocated() const { return mAllocatedFlag; }
  bool IsLocked() const { return mLockCount != 0; }
  uint32_t GetSize() const { return mSize; }

  void* Allocate(uint32_t inSize);
  void Deallocate();
  void* Lock();
  void Unlock();

 protected:
  virtual void* DoLock() = 0;
  virtual void DoUnlock() = 0;
  // Allocates the storage and returns its address.
  virtual void* DoAllocate(uint32_t inSize) = 0;
  virtual void DoFree() = 0;

 private:
  uint16_t mLockCount;
  void* mLockedPtr;
  uint32_t mSize;
  bool mAllocatedFlag;
};

class LmBuffer : public LmBaseBuffer {
 public:
  LmBuffer();
  // The storage must have been released with Deallocate before.
  ~LmBuffer() override;
  LmBaseBuffer* NewEmpty() const override;

 protected:
  void* DoLock() override;
  void DoUnlock() override;
  void* DoAllocate(uint32_t inSize) override;
  void DoFree() override;

 private:
  void* mMemoryPtr;
};
