#include "lmbytereader.h"

#include <algorithm>
#include <cstring>

#include "lmerrorcode.h"

LmByteReader::LmByteReader(const uint8_t* inBytes, uint32_t inCount, uint32_t inPosition)
    : mBytes(inBytes), mCount(inCount), mPosition(std::min(inPosition, inCount)) {}

int32_t LmByteReader::Read(void* outBuffer, int32_t inCount) {
  if (inCount <= 0) return 0;
  const uint32_t count = std::min(uint32_t(inCount), mCount - mPosition);
  if (count == 0) LmThrow(km_EndOfFileErr);
  std::memcpy(outBuffer, mBytes + mPosition, count);
  mPosition += count;
  return int32_t(count);
}
