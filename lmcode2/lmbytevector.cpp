#include "lmbytevector.h"

#include <new>

#include "lmerrorcode.h"

void LmByteVector::Write(const void* inBuffer, int32_t inCount) {
  if (inCount <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(inBuffer);
  try {
    mBytes.insert(mBytes.end(), bytes, bytes + inCount);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}
